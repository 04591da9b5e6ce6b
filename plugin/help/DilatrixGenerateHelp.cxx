// Build-time tool: reads a server-manager proxy definition with ParaView's
// own XML parser and writes one HTML help page per proxy plus the Qt help
// project that packs them, so the help never drifts from the definition.
//
// Usage: DilatrixGenerateHelp <definition.xml> <plug-in name> <namespace> <output dir>
// Writes <output dir>/<group>.<proxy>.html for every proxy and
// <output dir>/<plug-in name>.qhp.

#include "DilatrixHelpPage.h"
#include "DilatrixHelpProject.h"

#include <vtkNew.h>
#include <vtkPVXMLElement.h>
#include <vtkPVXMLParser.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <vector>

namespace
{
bool WriteFile(const std::string& path, const std::string& text)
{
  // Binary mode: the bytes written are the bytes generated, on any platform.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out)
  {
    std::cerr << "DilatrixGenerateHelp: cannot write " << path << "\n";
    return false;
  }
  return true;
}
}

int main(int argc, char* argv[])
{
  if (argc != 5)
  {
    std::cerr << "usage: DilatrixGenerateHelp <definition.xml> <plug-in name> <namespace> "
                 "<output dir>\n";
    return 2;
  }
  const std::string definitionPath = argv[1];
  const std::string pluginName = argv[2];
  const std::string helpNamespace = argv[3];
  const std::string outputDir = argv[4];

  vtkNew<vtkPVXMLParser> parser;
  parser->SetFileName(definitionPath.c_str());
  if (!parser->Parse() || !parser->GetRootElement())
  {
    std::cerr << "DilatrixGenerateHelp: " << definitionPath << " is not well-formed XML\n";
    return 1;
  }
  vtkPVXMLElement* root = parser->GetRootElement();
  if (std::strcmp(root->GetName(), "ServerManagerConfiguration") != 0)
  {
    std::cerr << "DilatrixGenerateHelp: " << definitionPath
              << " is not a ServerManagerConfiguration\n";
    return 1;
  }

  std::vector<dilatrix::HelpProjectPage> pages;
  for (unsigned int g = 0; g < root->GetNumberOfNestedElements(); ++g)
  {
    vtkPVXMLElement* group = root->GetNestedElement(g);
    if (std::strcmp(group->GetName(), "ProxyGroup") != 0)
    {
      continue;
    }
    for (unsigned int p = 0; p < group->GetNumberOfNestedElements(); ++p)
    {
      vtkPVXMLElement* proxy = group->GetNestedElement(p);
      const std::string fileName = dilatrix::HelpPageFileName(group, proxy);
      if (!WriteFile(outputDir + "/" + fileName, dilatrix::HelpPageHTML(group, proxy)))
      {
        return 1;
      }
      pages.push_back({ fileName, dilatrix::LabelOf(proxy) });
    }
  }
  if (pages.empty())
  {
    std::cerr << "DilatrixGenerateHelp: " << definitionPath << " defines no proxy\n";
    return 1;
  }

  const std::string project =
    dilatrix::HelpProjectXML(helpNamespace, pluginName, pluginName, pages);
  return WriteFile(outputDir + "/" + pluginName + ".qhp", project) ? 0 : 1;
}
