// Build-time tool: writes a C++ source defining a function in namespace
// dilatrix that returns the contents of a file as one constant string, so
// the library hands out build-time data without any work at run time.
//
// Usage: DilatrixEmbedString text|base64 <input file> <output.cxx> <function>
//   text    the file's bytes themselves (the file must not contain NUL)
//   base64  the standard (RFC 4648) base64 encoding of the file's bytes,
//           padded, without line breaks
//
// The literal is written as escaped ordinary string pieces, so no byte of
// the input can end it early the way a raw-string delimiter could.

#include <vtkBase64Utilities.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace
{
// VTK's encoder writes the standard alphabet, padded, without line breaks.
std::string Base64(const std::string& bytes)
{
  std::string out((bytes.size() + 2) / 3 * 4, '\0');
  const unsigned long length =
    vtkBase64Utilities::Encode(reinterpret_cast<const unsigned char*>(bytes.data()),
      static_cast<unsigned long>(bytes.size()), reinterpret_cast<unsigned char*>(&out[0]));
  out.resize(length);
  return out;
}

// One byte as it appears inside a string literal. Octal escapes always take
// three digits, so a following digit is never swallowed into them.
std::string LiteralByte(unsigned char c)
{
  switch (c)
  {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\n':
      return "\\n";
    case '\t':
      return "\\t";
    case '?': // never part of a trigraph, whatever the compiler's mode
      return "\\?";
    default:
      break;
  }
  if (c >= 0x20 && c < 0x7f)
  {
    return std::string(1, static_cast<char>(c));
  }
  char escaped[5];
  std::snprintf(escaped, sizeof(escaped), "\\%03o", static_cast<unsigned int>(c));
  return escaped;
}

// The text as consecutive literal pieces, one per source line: a piece ends
// after each newline of the text and at most every `width` bytes.
std::string LiteralPieces(const std::string& text, std::size_t width)
{
  std::string out = "    \"";
  std::size_t column = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
  {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    out += LiteralByte(c);
    ++column;
    if ((c == '\n' || column == width) && i + 1 < text.size())
    {
      out += "\"\n    \"";
      column = 0;
    }
  }
  out += "\"";
  return out;
}

std::string BaseName(const std::string& path)
{
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
}

int main(int argc, char* argv[])
{
  if (argc != 5)
  {
    std::cerr << "usage: DilatrixEmbedString text|base64 <input file> <output.cxx> <function>\n";
    return 2;
  }
  const std::string mode = argv[1];
  const std::string inputPath = argv[2];
  const std::string outputPath = argv[3];
  const std::string function = argv[4];
  if (mode != "text" && mode != "base64")
  {
    std::cerr << "DilatrixEmbedString: unknown mode " << mode << "\n";
    return 2;
  }

  std::ifstream in(inputPath, std::ios::binary);
  if (!in)
  {
    std::cerr << "DilatrixEmbedString: cannot read " << inputPath << "\n";
    return 1;
  }
  const std::string bytes{ std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
  if (in.bad())
  {
    std::cerr << "DilatrixEmbedString: cannot read " << inputPath << "\n";
    return 1;
  }
  if (mode == "text" && bytes.find('\0') != std::string::npos)
  {
    std::cerr << "DilatrixEmbedString: " << inputPath
              << " holds a NUL byte and cannot be returned as a C string\n";
    return 1;
  }

  const std::string literal =
    mode == "text" ? LiteralPieces(bytes, 200) : LiteralPieces(Base64(bytes), 76);

  std::ofstream out(outputPath, std::ios::binary | std::ios::trunc);
  out << "// Generated at build time from " << BaseName(inputPath)
      << " by DilatrixEmbedString; not to be edited.\n"
      << "#include \"DilatrixResources.h\"\n"
      << "\n"
      << "namespace dilatrix\n"
      << "{\n"
      << "const char* " << function << "()\n"
      << "{\n"
      << "  static const char text[] =\n"
      << literal << ";\n"
      << "  return text;\n"
      << "}\n"
      << "}\n";
  out.close();
  if (!out)
  {
    std::cerr << "DilatrixEmbedString: cannot write " << outputPath << "\n";
    return 1;
  }
  return 0;
}
