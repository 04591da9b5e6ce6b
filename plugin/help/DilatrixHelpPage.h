#ifndef DilatrixHelpPage_h
#define DilatrixHelpPage_h

#include <string>

class vtkPVXMLElement;

/**
 * Writes the HTML help page of one proxy from its server-manager
 * definition: title, identifying meta elements, heading, short help,
 * description and one table row per property with its default values and
 * the restrictions its domains impose.
 */
namespace dilatrix
{
/**
 * The page's file name: group name, a point, proxy name and ".html".
 */
std::string HelpPageFileName(vtkPVXMLElement* group, vtkPVXMLElement* proxy);

/**
 * The label the host shows for a proxy or property element: its label,
 * else its name.
 */
std::string LabelOf(vtkPVXMLElement* element);

/**
 * The whole page of `proxy`, a child of the proxy group `group`.
 */
std::string HelpPageHTML(vtkPVXMLElement* group, vtkPVXMLElement* proxy);
}

#endif
