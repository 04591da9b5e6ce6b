// The definition the plug-in hands to the host is the definition file, byte
// for byte: the build embeds it, nobody keeps a copy.

#include "DilatrixResources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

TEST(ProxyDefinitionText, IsTheDefinitionFile)
{
  std::ifstream in(DILATRIX_PROXY_DEFINITION_FILE, std::ios::binary);
  ASSERT_TRUE(in) << DILATRIX_PROXY_DEFINITION_FILE;
  const std::string file{ std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(std::string(dilatrix::ProxyDefinitionXML()), file);
}
