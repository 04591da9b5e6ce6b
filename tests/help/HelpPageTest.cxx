// The page stored in the collection, inflated and read as a document, each
// element of its head, body and property table checked against what the
// proxy definition says.

#include "HelpCollectionFixture.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomNamedNodeMap>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// An element with its attributes (sorted by name) and content, written in a
// fixed form so that a mismatch shows exactly which element and what
// differs. Whitespace between elements is not content and is dropped by
// the parser.
std::string Outline(const QDomNode& node)
{
  // Text ends the recursion and is returned decoded and unescaped, so an entity in the page
  // appears in the outline as its plain character.
  if (node.isText())
  {
    return node.nodeValue().toStdString();
  }
  // A node that is neither text nor element, such as a comment, becomes a null element here and is
  // outlined as "<></>", so it shows up as a mismatch.
  const QDomElement element = node.toElement();
  std::string out = "<" + element.tagName().toStdString();
  const QDomNamedNodeMap attributes = element.attributes();
  std::vector<std::string> pairs;
  for (int i = 0; i < attributes.count(); ++i)
  {
    const QDomAttr attribute = attributes.item(i).toAttr();
    pairs.push_back(attribute.name().toStdString() + "='" + attribute.value().toStdString() + "'");
  }
  // The attribute map promises no order, so sorting keeps the outline stable: contents='...' comes
  // before name='...' whatever the page's order.
  std::sort(pairs.begin(), pairs.end());
  for (const std::string& pair : pairs)
  {
    out += " " + pair;
  }
  out += ">";
  for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
  {
    out += Outline(child);
  }
  // An empty element still gets its closing tag, so expected strings must spell out "<td></td>"
  // and "<meta ...></meta>".
  return out + "</" + element.tagName().toStdString() + ">";
}

// Outlines direct children only, each with its whole subtree. A null parent gives an empty list,
// so a missing head fails the count check, 0 against 3.
std::vector<std::string> ChildOutlines(const QDomElement& parent)
{
  std::vector<std::string> outlines;
  for (QDomNode child = parent.firstChild(); !child.isNull(); child = child.nextSibling())
  {
    outlines.push_back(Outline(child));
  }
  return outlines;
}

// The size check comes first because the loop indexes both lists. Its failure leaves only this
// function; the calling test runs on.
void ExpectElements(const std::vector<std::string>& actual,
  const std::vector<std::string>& expected, const char* where)
{
  ASSERT_EQ(actual.size(), expected.size()) << where;
  for (std::size_t i = 0; i < expected.size(); ++i)
  {
    EXPECT_EQ(actual[i], expected[i]) << where << ", element " << i;
  }
}

// Unpacks and parses the page afresh for each test. A failed assertion in SetUp keeps the test
// body from running, so tests can rely on Html being the root element.
class HelpPage : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(this->Dir.isValid());
    const QString path =
      helptest::WriteFile(this->Dir, "Dilatrix.qch", helptest::DecodedCollection());
    ASSERT_FALSE(path.isEmpty());
    const helptest::Database database(path);
    ASSERT_TRUE(database.IsOpen());
    bool ok = false;
    const QByteArray page = helptest::StoredPage(database, "filters.Dilatrix.html", ok);
    ASSERT_TRUE(ok);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // The page is parsed as XML, so an unclosed tag that a browser would tolerate fails here with
    // its line number.
    const QDomDocument::ParseResult parsed = this->Document.setContent(page);
    ASSERT_TRUE(parsed) << "line " << parsed.errorLine << ": " << parsed.errorMessage.toStdString();
#else
    QString error;
    int line = 0;
    ASSERT_TRUE(this->Document.setContent(page, &error, &line))
      << "line " << line << ": " << error.toStdString();
#endif
    this->Html = this->Document.documentElement();
    ASSERT_EQ(this->Html.tagName(), "html");
  }

  QTemporaryDir Dir;
  QDomDocument Document;
  QDomElement Html;
};
}

TEST_F(HelpPage, DocumentIsHeadThenBody)
{
  std::vector<std::string> tags;
  // Walks elements only; comparing the whole list catches a missing, extra or swapped child.
  for (QDomElement e = this->Html.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
  {
    tags.push_back(e.tagName().toStdString());
  }
  EXPECT_EQ(tags, (std::vector<std::string>{ "head", "body" }));
}

TEST_F(HelpPage, HeadNamesTheProxyAndTheFile)
{
  ExpectElements(ChildOutlines(this->Html.firstChildElement("head")),
    {
      "<title>Dilatrix</title>",
      "<meta contents='filters.Dilatrix' name='proxy_name'></meta>",
      "<meta contents='filters.Dilatrix.html' name='filename'></meta>",
    },
    "head");
}

TEST_F(HelpPage, BodyHoldsHeadingHelpDescriptionAndTable)
{
  std::vector<std::string> outlines = ChildOutlines(this->Html.firstChildElement("body"));
  // Must stop the test on a wrong count, since outlines[3] and pop_back below rely on four
  // entries.
  ASSERT_EQ(outlines.size(), 4u);
  // The table is checked row by row below.
  EXPECT_EQ(outlines[3].rfind("<table border='2px' width='97%'>", 0), 0u) << outlines[3];
  outlines.pop_back();
  ExpectElements(outlines,
    {
      "<h2>Dilatrix (Dilatrix)</h2>",
      "<i><p>Multiply a vector by a scale factor, and remove the vectors sharing the same name "
      "pattern.</p></i>",
      "<div class='description'>\"Multiply a vector by a scale factor.\"</div>",
    },
    "body");
}

TEST_F(HelpPage, TableHasHeaderAndOneRowPerPropertyInDefinitionOrder)
{
  // Looking up a child of a null element gives null again, so a missing body and a missing table
  // both end at the assertion below.
  const QDomElement table = this->Html.firstChildElement("body").firstChildElement("table");
  ASSERT_FALSE(table.isNull());
  // Rows are direct children of the table, as an XML parser inserts no tbody: one header and three
  // properties, four outlines in all.
  ExpectElements(ChildOutlines(table),
    {
      "<tr bgcolor='#9acd32'><th>Property</th><th width='60%'>Description</th>"
      "<th width='5%'>Default(s)</th><th width='20%'>Restrictions</th></tr>",
      "<tr><th>Input</th><td></td><td></td><td><p>Accepts input of following types:</p>"
      "<ul><li>vtkDataSet</li></ul>"
      "<p>The dataset must contain a field array (point) with 3 component(s).</p></td></tr>",
      "<tr><th>Vector Field</th><td></td><td></td>"
      "<td><p>An array of vectors is required.</p></td></tr>",
      "<tr><th>Scale Factor</th><td></td><td>1</td><td></td></tr>",
    },
    "table");
}
