#ifndef DilatrixHelpProject_h
#define DilatrixHelpProject_h

#include <string>
#include <vector>

/**
 * Writes the Qt help project (".qhp") from which qhelpgenerator builds the
 * plug-in's compressed help collection, and the collection's home page.
 */
namespace dilatrix
{
/**
 * One help page of the collection: its file name and the title its table of
 * contents entry shows.
 */
struct HelpProjectPage
{
  std::string FileName;
  std::string Title;
};

/**
 * The file name of the collection's home page, "index.html": ParaView 5.13's
 * help window shows a namespace's index.html when it opens one of its pages,
 * and warns "Could not locate index.html" where there is none.
 */
extern const char* const HelpHomePageFileName;

/**
 * The home page: titled `title`, a list of links to `pages`, each shown
 * with its title.
 */
std::string HelpHomePageHTML(const std::string& title, const std::vector<HelpProjectPage>& pages);

/**
 * The project text: namespace `helpNamespace`, virtual folder `folder`, a
 * table of contents whose top entry, titled `title`, links the home page
 * and holds one entry per page, and the home page and the pages as the
 * collection's files. No keywords and no filter attributes. `pages` must
 * not be empty.
 */
std::string HelpProjectXML(const std::string& helpNamespace, const std::string& folder,
  const std::string& title, const std::vector<HelpProjectPage>& pages);
}

#endif
