#include "DilatrixHelpProject.h"

#include <sstream>

namespace
{
std::string EscapeXML(const std::string& text)
{
  std::string out;
  for (char c : text)
  {
    switch (c)
    {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}
}

namespace dilatrix
{
std::string HelpProjectXML(const std::string& helpNamespace, const std::string& folder,
  const std::string& title, const std::vector<HelpProjectPage>& pages)
{
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<QtHelpProject version=\"1.0\">\n"
      << "  <namespace>" << EscapeXML(helpNamespace) << "</namespace>\n"
      << "  <virtualFolder>" << EscapeXML(folder) << "</virtualFolder>\n"
      << "  <filterSection>\n"
      << "    <toc>\n"
      << "      <section title=\"" << EscapeXML(title) << "\" ref=\""
      << EscapeXML(pages.front().FileName) << "\">\n";
  for (const HelpProjectPage& page : pages)
  {
    out << "        <section title=\"" << EscapeXML(page.Title) << "\" ref=\""
        << EscapeXML(page.FileName) << "\"/>\n";
  }
  out << "      </section>\n"
      << "    </toc>\n"
      << "    <files>\n";
  for (const HelpProjectPage& page : pages)
  {
    out << "      <file>" << EscapeXML(page.FileName) << "</file>\n";
  }
  out << "    </files>\n"
      << "  </filterSection>\n"
      << "</QtHelpProject>\n";
  return out.str();
}
}
