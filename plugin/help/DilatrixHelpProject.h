#ifndef DilatrixHelpProject_h
#define DilatrixHelpProject_h

#include <string>
#include <vector>

/**
 * Writes the Qt help project (".qhp") from which qhelpgenerator builds the
 * plug-in's compressed help collection.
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
 * The project text: namespace `helpNamespace`, virtual folder `folder`, a
 * table of contents whose top entry, titled `title`, links the first page
 * and holds one entry per page, and the pages as the collection's files.
 * No keywords and no filter attributes. `pages` must not be empty.
 */
std::string HelpProjectXML(const std::string& helpNamespace, const std::string& folder,
  const std::string& title, const std::vector<HelpProjectPage>& pages);
}

#endif
