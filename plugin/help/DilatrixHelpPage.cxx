/*
 * Builds the HTML help page of one proxy from its XML definition. HelpPageHTML() writes the
 * heading and descriptions, then walks the proxy's direct children and hands each property to
 * WritePropertyRow(), which in turn passes the property's domains to WriteDomainRestriction(). The
 * helpers append to one output stream, so the order of calls is the order of the page. Text taken
 * from the definition is escaped as it is written, not when it is read, so the small readers
 * return it raw.
 */
#include "DilatrixHelpPage.h"

#include "DilatrixMarkup.h"

#include <vtkPVXMLElement.h>

#include <cstring>
#include <sstream>

namespace
{
using dilatrix::EscapeAttribute;
using dilatrix::EscapeText;

// A missing attribute reads as an empty string, so callers cannot tell it from an empty one; where
// presence matters, GetAttribute() is tested instead.
std::string Attribute(vtkPVXMLElement* element, const char* name)
{
  return element->GetAttributeOrEmpty(name);
}

// The length test comes first because text + n - m would otherwise point before the start of a
// short text. For "IntRangeDomain" and "Domain", n is 14 and m is 6, so the comparison starts at
// offset 8.
bool EndsWith(const char* text, const char* suffix)
{
  const std::size_t n = std::strlen(text);
  const std::size_t m = std::strlen(suffix);
  return n >= m && std::strcmp(text + n - m, suffix) == 0;
}

// An element without documentation, or with an empty one, gives an empty string; building a
// std::string from the null pointer would be undefined.
std::string DocumentationBody(vtkPVXMLElement* owner)
{
  vtkPVXMLElement* documentation = owner->FindNestedElementByName("Documentation");
  if (!documentation || !documentation->GetCharacterData())
  {
    return std::string();
  }
  return documentation->GetCharacterData();
}

// A short_help that is present wins even when it is empty; long_help is used only when the
// attribute is absent.
std::string ShortHelp(vtkPVXMLElement* proxy)
{
  vtkPVXMLElement* documentation = proxy->FindNestedElementByName("Documentation");
  if (!documentation)
  {
    return std::string();
  }
  if (const char* shortHelp = documentation->GetAttribute("short_help"))
  {
    return shortHelp;
  }
  return Attribute(documentation, "long_help");
}

// What a domain restricts, in the words the user reads; domains whose
// restriction the property panel already shows add nothing.
void WriteDomainRestriction(std::ostream& out, vtkPVXMLElement* domain)
{
  const std::string kind = domain->GetName();
  if (kind == "DataTypeDomain")
  {
    out << "<p>Accepts input of following types:</p><ul>";
    for (unsigned int i = 0; i < domain->GetNumberOfNestedElements(); ++i)
    {
      vtkPVXMLElement* type = domain->GetNestedElement(i);
      if (std::strcmp(type->GetName(), "DataType") == 0)
      {
        out << "<li>" << EscapeText(Attribute(type, "value")) << "</li>";
      }
    }
    out << "</ul>";
  }
  else if (kind == "InputArrayDomain")
  {
    // With attribute_type "point" and number_of_components "3" this reads "The dataset must
    // contain a field array (point) with 3 component(s)."
    out << "<p>The dataset must contain a field array ("
        << EscapeText(Attribute(domain, "attribute_type")) << ")";
    if (domain->GetAttribute("number_of_components"))
    {
      out << " with " << EscapeText(Attribute(domain, "number_of_components")) << " component(s).";
    }
    out << "</p>";
  }
  else if (kind == "ArrayListDomain")
  {
    const std::string type = Attribute(domain, "attribute_type");
    // Any other attribute type writes nothing and adds no text to the cell.
    if (type == "Scalars")
    {
      out << "<p>An array of scalars is required.</p>";
    }
    else if (type == "Vectors")
    {
      out << "<p>An array of vectors is required.</p>";
    }
  }
}

// The four cells follow the column order of the header row in HelpPageHTML(); a change to one
// needs the same change in the other.
void WritePropertyRow(std::ostream& out, vtkPVXMLElement* property)
{
  const std::string label = dilatrix::LabelOf(property);
  out << "<tr>\n"
      << "<th>" << EscapeText(label) << "</th>\n"
      << "<td>" << EscapeText(DocumentationBody(property)) << "</td>\n"
      << "<td>" << EscapeText(Attribute(property, "default_values")) << "</td>\n"
      << "<td>";
  for (unsigned int i = 0; i < property->GetNumberOfNestedElements(); ++i)
  {
    vtkPVXMLElement* child = property->GetNestedElement(i);
    // The suffix lets every kind of domain through, and WriteDomainRestriction() decides which of
    // them have something to say. Several domains on one property share this cell, in the order of
    // the definition.
    if (EndsWith(child->GetName(), "Domain"))
    {
      WriteDomainRestriction(out, child);
    }
  }
  out << "</td>\n"
      << "</tr>\n";
}
}

namespace dilatrix
{
// Group "filters" and proxy "Example" give "filters.Example.html". The generator uses this name
// both for the file it writes and for the project's entry, and the page repeats it in its header,
// so all three agree.
std::string HelpPageFileName(vtkPVXMLElement* group, vtkPVXMLElement* proxy)
{
  return Attribute(group, "name") + "." + Attribute(proxy, "name") + ".html";
}

// An empty label counts as a missing one and falls back to the name.
std::string LabelOf(vtkPVXMLElement* element)
{
  const std::string label = Attribute(element, "label");
  return label.empty() ? Attribute(element, "name") : label;
}

std::string HelpPageHTML(vtkPVXMLElement* group, vtkPVXMLElement* proxy)
{
  const std::string groupName = Attribute(group, "name");
  const std::string proxyName = Attribute(proxy, "name");
  const std::string label = LabelOf(proxy);

  std::ostringstream out;
  out << "<html>\n"
      << "<head>\n"
      << "<title>" << EscapeText(label) << "</title>\n"
      << "<meta name=\"proxy_name\" contents=\"" << EscapeAttribute(groupName + "." + proxyName)
      << "\"/>\n"
      << "<meta name=\"filename\" contents=\""
      << EscapeAttribute(HelpPageFileName(group, proxy)) << "\"/>\n"
      << "</head>\n"
      << "<body>\n"
      << "<h2>" << EscapeText(label) << " (" << EscapeText(proxyName) << ")</h2>\n"
      << "<i><p>" << EscapeText(ShortHelp(proxy)) << "</p></i>\n"
      << "<div class=\"description\">" << EscapeText(DocumentationBody(proxy)) << "</div>\n"
      << "<table width=\"97%\" border=\"2px\">\n"
      << "<tr bgcolor=\"#9acd32\">\n"
      << "<th>Property</th>\n"
      << "<th width=\"60%\">Description</th>\n"
      << "<th width=\"5%\">Default(s)</th>\n"
      << "<th width=\"20%\">Restrictions</th>\n"
      << "</tr>\n";
  for (unsigned int i = 0; i < proxy->GetNumberOfNestedElements(); ++i)
  {
    // Matching on the suffix takes in elements such as IntVectorProperty and InputProperty and
    // passes over Documentation and Hints. Only direct children are looked at, so a property
    // nested deeper gets no row.
    vtkPVXMLElement* child = proxy->GetNestedElement(i);
    // Information-only properties report values back and are not shown.
    if (EndsWith(child->GetName(), "Property") &&
      Attribute(child, "information_only") != "1")
    {
      WritePropertyRow(out, child);
    }
  }
  out << "</table>\n"
      << "</body>\n"
      << "</html>\n";
  return out.str();
}
}
