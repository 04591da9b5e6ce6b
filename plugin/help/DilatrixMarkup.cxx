/*
 * Replaces markup characters through one shared routine, whose flag decides whether double quotes
 * are replaced too.
 */
#include "DilatrixMarkup.h"

namespace
{
std::string Escape(const std::string& text, bool quotes)
{
  std::string out;
  out.reserve(text.size());
  // Each input character is visited once, so the ampersand of an inserted entity is not escaped
  // again.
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
        out += quotes ? "&quot;" : "\"";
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
std::string EscapeText(const std::string& text)
{
  return Escape(text, false);
}

std::string EscapeAttribute(const std::string& text)
{
  return Escape(text, true);
}
}
