// The resource decoded and opened as the SQLite database it must be, its
// tables holding exactly the one page, the one empty entry, the folder, the
// namespace and the two contents entries of the plug-in's help.

#include "DilatrixResources.h"
#include "HelpCollectionFixture.h"

#include <vtksys/Base64.h>

#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Gives each test its own decoded copy of the collection, both in memory and as a file. A fatal
// assertion in SetUp keeps the test body from running, so the tests can rely on Bytes and Path
// being filled.
class HelpCollection : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(this->Dir.isValid());
    this->Bytes = helptest::DecodedCollection();
    ASSERT_FALSE(this->Bytes.isEmpty()) << "the resource is not valid base64";
    this->Path = helptest::WriteFile(this->Dir, "Dilatrix.qch", this->Bytes);
    ASSERT_FALSE(this->Path.isEmpty());
  }

  // Removes the directory and the file in it when the fixture is destroyed. The Database objects
  // are locals of the test bodies, so they have closed the file by then.
  QTemporaryDir Dir;
  QByteArray Bytes;
  QString Path;
};
}

TEST(HelpResource, IsPaddedStandardBase64WithNothingAround)
{
  const std::string text = dilatrix::HelpCollectionBase64();
  ASSERT_FALSE(text.empty());
  // Padded base64 writes four characters for every three bytes or final part of them, so the
  // length must be a multiple of four.
  EXPECT_EQ(text.size() % 4, 0u);
  const std::size_t padding = text.find('=');
  // The body ends at the first '=' or, without padding, at the end of the text. For "QUI=" both
  // body and the first character outside the alphabet are at 3. A line break or space inside the
  // text would make that position smaller than body.
  const std::size_t body = padding == std::string::npos ? text.size() : padding;
  const std::size_t other = text.find_first_not_of(
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
  EXPECT_EQ(other == std::string::npos ? text.size() : other, body)
    << "only the standard alphabet before the padding";
  // The last group encodes at least one byte, which takes two characters, so at most two are
  // padding.
  EXPECT_LE(text.size() - body, 2u);
  EXPECT_EQ(text.find_first_not_of('=', body), std::string::npos) << "only padding at the end";

  // Canonical: encoding the decoded bytes again gives the very same text.
  const QByteArray decoded = helptest::DecodedCollection();
  ASSERT_FALSE(decoded.isEmpty());
  // Catches unused bits in the last character that a decoder may ignore: "QUJ=" stands for the
  // same two bytes as "QUI=", but only the latter is what encoding gives back.
  EXPECT_EQ(decoded.toBase64().toStdString(), text);
}

TEST(HelpResource, HostDecoderReadsTheSameBytes)
{
  // The desktop client decodes with vtksys, telling it no length.
  const std::string text = dilatrix::HelpCollectionBase64();
  // Four characters decode to at most three bytes, so a buffer as long as the text has room for
  // the whole result.
  std::vector<unsigned char> out(text.size());
  const std::size_t length = vtksysBase64_Decode(reinterpret_cast<const unsigned char*>(text.data()),
    static_cast<unsigned long>(text.size()), out.data(), 0);
  const QByteArray expected = helptest::DecodedCollection();
  // The lengths must agree before memcmp runs, since it reads that many bytes from both buffers.
  ASSERT_EQ(length, static_cast<std::size_t>(expected.size()));
  EXPECT_EQ(std::memcmp(out.data(), expected.constData(), length), 0);
}

TEST_F(HelpCollection, OpensAsSQLiteDatabase)
{
  ASSERT_GE(this->Bytes.size(), 16);
  // The literal has 15 characters; the sixteenth byte compared is its terminating zero, which is
  // part of the SQLite file header. The size check above keeps the read inside the data.
  EXPECT_EQ(std::memcmp(this->Bytes.constData(), "SQLite format 3", 16), 0);
  const helptest::Database database(this->Path);
  EXPECT_TRUE(database.IsOpen());
}

TEST_F(HelpCollection, TablesHoldExactlyTheHelpOfThePlugin)
{
  // A query with the complete result expected of it, written in the form Database::Rows returns.
  // What appears only in the failure message.
  struct Case
  {
    const char* What;
    const char* Query;
    std::vector<std::string> Rows;
  };
  // Rows are compared in order, so queries that can return several rows sort them. The empty entry
  // has an empty name and sorts first; its columns "<no folder>", two empty texts and 1 join to
  // "<no folder>|||1". The left joins keep entries that have no partner, which an inner join would
  // hide. In the contents query the sum counts rows whose namespace exists, so "1|1" means one
  // table of contents and that one is linked.
  const std::vector<Case> cases = {
    { "the tables of Qt's compressed-help schema",
      "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name",
      { "ContentsFilterTable", "ContentsTable", "FileAttributeSetTable", "FileDataTable",
        "FileFilterTable", "FileNameTable", "FilterAttributeTable", "FilterNameTable",
        "FilterTable", "FolderTable", "IndexFilterTable", "IndexTable", "MetaDataTable",
        "NamespaceTable" } },
    { "one metadata entry", "SELECT Name, Value FROM MetaDataTable", { "qchVersion|1.0" } },
    { "one namespace", "SELECT count(*) FROM NamespaceTable", { "1" } },
    { "one folder", "SELECT Name FROM FolderTable", { "Dilatrix" } },
    { "the folder in the namespace",
      "SELECT count(*) FROM FolderTable f JOIN NamespaceTable n ON f.NamespaceID = n.Id",
      { "1" } },
    { "the page in the folder and the empty entry without folder or data",
      "SELECT coalesce(fo.Name, '<no folder>'), fn.Name, fn.Title, d.Data IS NULL "
      "FROM FileNameTable fn LEFT JOIN FolderTable fo ON fn.FolderId = fo.Id "
      "LEFT JOIN FileDataTable d ON fn.FileId = d.Id ORDER BY fn.Name",
      { "<no folder>|||1", "Dilatrix|filters.Dilatrix.html|Dilatrix|0" } },
    { "no file data beyond the two entries", "SELECT count(*) FROM FileDataTable", { "2" } },
    { "one file with data",
      "SELECT count(*) FROM FileDataTable WHERE Data IS NOT NULL AND length(Data) > 0",
      { "1" } },
    { "one table of contents, for the namespace",
      "SELECT count(*), sum(n.Id IS NOT NULL) FROM ContentsTable c "
      "LEFT JOIN NamespaceTable n ON c.NamespaceId = n.Id",
      { "1|1" } },
    { "no keywords", "SELECT count(*) FROM IndexTable", { "0" } },
    { "no keyword filters", "SELECT count(*) FROM IndexFilterTable", { "0" } },
    { "no filter attributes", "SELECT count(*) FROM FilterAttributeTable", { "0" } },
    { "no filter names", "SELECT count(*) FROM FilterNameTable", { "0" } },
    { "no filters", "SELECT count(*) FROM FilterTable", { "0" } },
    { "no file filters", "SELECT count(*) FROM FileFilterTable", { "0" } },
    { "no contents filters", "SELECT count(*) FROM ContentsFilterTable", { "0" } },
    { "no file attribute sets", "SELECT count(*) FROM FileAttributeSetTable", { "0" } },
  };

  const helptest::Database database(this->Path);
  ASSERT_TRUE(database.IsOpen());
  for (const Case& c : cases)
  {
    // A query that cannot be prepared yields an error row, which fails the comparison and shows
    // SQLite's message next to the case's description.
    EXPECT_EQ(database.Rows(c.Query), c.Rows) << c.What;
  }
}

TEST_F(HelpCollection, NamespaceIsFormedFromThePluginName)
{
  const helptest::Database database(this->Path);
  const std::vector<std::string> names = database.Rows("SELECT Name FROM NamespaceTable");
  // Must be fatal, because front() on an empty vector is undefined.
  ASSERT_EQ(names.size(), 1u);
  // The desktop client finds a proxy's page at qthelp://<namespace>/<base>/,
  // <base> being the namespace up to its first point: that must be the
  // plug-in's name, which is also the folder.
  const std::string& name = names.front();
  // Without a point find returns npos and substr keeps the whole name, so a bare name passes too.
  // From "a.b.c" only "a" would be compared.
  EXPECT_EQ(name.substr(0, name.find('.')), "Dilatrix") << name;
  EXPECT_EQ(database.Rows("SELECT Name FROM FolderTable"), std::vector<std::string>{ "Dilatrix" });
}

TEST_F(HelpCollection, ContentsHoldTheTwoEntriesOfThePage)
{
  const helptest::Database database(this->Path);
  // Blob reads only the first row. That there is just one table of contents is checked with the
  // other tables above.
  const QByteArray blob = database.Blob("SELECT Data FROM ContentsTable");
  ASSERT_FALSE(blob.isEmpty());
  bool ok = false;
  const std::vector<helptest::ContentsEntry> entries = helptest::ParseContents(blob, ok);
  EXPECT_TRUE(ok) << "the blob must consist of whole entries";

  struct Expected
  {
    std::int32_t Depth;
    const char* Link;
    const char* Title;
  };
  // The plug-in's entry, then the filter's, titled with its label.
  const std::vector<Expected> expected = {
    { 0, "filters.Dilatrix.html", "Dilatrix" },
    { 1, "filters.Dilatrix.html", "Dilatrix" },
  };
  // Equal sizes are required before the loop, which uses one index for both vectors.
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
  {
    EXPECT_EQ(entries[i].Depth, expected[i].Depth) << "entry " << i;
    EXPECT_EQ(entries[i].Link, expected[i].Link) << "entry " << i;
    EXPECT_EQ(entries[i].Title, expected[i].Title) << "entry " << i;
  }
}

TEST_F(HelpCollection, PageDataIsCountedZlibStream)
{
  const helptest::Database database(this->Path);
  const QByteArray data = database.Blob("SELECT d.Data FROM FileNameTable n JOIN FileDataTable d "
                                        "ON n.FileId = d.Id WHERE n.Name = 'filters.Dilatrix.html'");
  // Four bytes of count and two of zlib header come before any compressed data, so the indices 4
  // and 5 used below are valid.
  ASSERT_GT(data.size(), 6);
  // A zlib stream starts with the deflate method in its first byte's low
  // nibble and a header checksum over its first two bytes.
  const unsigned char cmf = static_cast<unsigned char>(data[4]);
  const unsigned char flg = static_cast<unsigned char>(data[5]);
  EXPECT_EQ(cmf & 0x0f, 8);
  // The second byte is chosen so that both, read as a big-endian number, divide by 31. The common
  // header 78 9C gives 120 * 256 + 156 = 30876, which is 31 * 996.
  EXPECT_EQ((cmf * 256 + flg) % 31, 0);
  bool ok = false;
  const QByteArray page = helptest::InflateFileData(data, ok);
  EXPECT_TRUE(ok) << "the stream inflates to exactly the announced count";
  // Only the first 40 bytes go into the message, so a mismatch does not print the whole page.
  EXPECT_TRUE(page.startsWith("<html>")) << page.left(40).toStdString();
}

TEST(HelpResource, IsTheCollectionTheBuildProduced)
{
  QFile built(DILATRIX_HELP_COLLECTION_FILE);
  // Opened without the Text flag, so line endings are not translated and the comparison is byte
  // for byte.
  ASSERT_TRUE(built.open(QIODevice::ReadOnly)) << DILATRIX_HELP_COLLECTION_FILE;
  EXPECT_EQ(helptest::DecodedCollection(), built.readAll());
}
