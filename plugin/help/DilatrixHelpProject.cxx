#include "DilatrixHelpProject.h"

#include "DilatrixMarkup.h"

#include <sstream>

namespace dilatrix
{
const char* const HelpHomePageFileName = "index.html";

std::string HelpHomePageHTML(const std::string& title, const std::vector<HelpProjectPage>& pages)
{
  std::ostringstream out;
  out << "<html>\n"
      << "<head>\n"
      << "<title>" << EscapeText(title) << "</title>\n"
      << "</head>\n"
      << "<body>\n"
      << "<h2>" << EscapeText(title) << "</h2>\n"
      << "<ul>\n";
  for (const HelpProjectPage& page : pages)
  {
    out << "<li><a href=\"" << EscapeAttribute(page.FileName) << "\">" << EscapeText(page.Title)
        << "</a></li>\n";
  }
  out << "</ul>\n"
      << "</body>\n"
      << "</html>\n";
  return out.str();
}

std::string HelpProjectXML(const std::string& helpNamespace, const std::string& folder,
  const std::string& title, const std::vector<HelpProjectPage>& pages)
{
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<QtHelpProject version=\"1.0\">\n"
      << "  <namespace>" << EscapeText(helpNamespace) << "</namespace>\n"
      << "  <virtualFolder>" << EscapeText(folder) << "</virtualFolder>\n"
      << "  <filterSection>\n"
      << "    <toc>\n"
      << "      <section title=\"" << EscapeAttribute(title) << "\" ref=\""
      << EscapeAttribute(HelpHomePageFileName) << "\">\n";
  for (const HelpProjectPage& page : pages)
  {
    out << "        <section title=\"" << EscapeAttribute(page.Title) << "\" ref=\""
        << EscapeAttribute(page.FileName) << "\"/>\n";
  }
  out << "      </section>\n"
      << "    </toc>\n"
      << "    <files>\n"
      << "      <file>" << EscapeText(HelpHomePageFileName) << "</file>\n";
  for (const HelpProjectPage& page : pages)
  {
    out << "      <file>" << EscapeText(page.FileName) << "</file>\n";
  }
  out << "    </files>\n"
      << "  </filterSection>\n"
      << "</QtHelpProject>\n";
  return out.str();
}
}
