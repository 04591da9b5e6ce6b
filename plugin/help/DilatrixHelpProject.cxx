/*
 * Builds the project text front to back in one string stream, walking the page list twice: first
 * for the table of contents, then for the file list.
 */
#include "DilatrixHelpProject.h"

#include "DilatrixMarkup.h"

#include <sstream>

namespace dilatrix
{
std::string HelpProjectXML(const std::string& helpNamespace, const std::string& folder,
  const std::string& title, const std::vector<HelpProjectPage>& pages)
{
  std::ostringstream out;
  // The front() call below is undefined on an empty vector, hence the precondition on `pages`.
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<QtHelpProject version=\"1.0\">\n"
      << "  <namespace>" << EscapeText(helpNamespace) << "</namespace>\n"
      << "  <virtualFolder>" << EscapeText(folder) << "</virtualFolder>\n"
      << "  <filterSection>\n"
      << "    <toc>\n"
      << "      <section title=\"" << EscapeAttribute(title) << "\" ref=\""
      << EscapeAttribute(pages.front().FileName) << "\">\n";
  // The first page recurs here: pages A and B give a top entry linking A, with A and B nested
  // inside.
  for (const HelpProjectPage& page : pages)
  {
    out << "        <section title=\"" << EscapeAttribute(page.Title) << "\" ref=\""
        << EscapeAttribute(page.FileName) << "\"/>\n";
  }
  out << "      </section>\n"
      << "    </toc>\n"
      << "    <files>\n";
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
