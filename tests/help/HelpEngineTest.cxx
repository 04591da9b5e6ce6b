// The decoded collection registered with Qt's help engine on a collection
// file of its own, and the page read back the way the desktop client looks
// up a proxy's help.

#include "HelpCollectionFixture.h"

#include <QFileInfo>
#include <QHelpEngineCore>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

namespace
{
class HelpEngine : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(this->Dir.isValid());
    this->Collection =
      helptest::WriteFile(this->Dir, "Dilatrix.qch", helptest::DecodedCollection());
    ASSERT_FALSE(this->Collection.isEmpty());
    const helptest::Database database(this->Collection);
    ASSERT_TRUE(database.IsOpen());
    bool ok = false;
    this->Page = helptest::StoredPage(database, "filters.Dilatrix.html", ok);
    ASSERT_TRUE(ok);
    ASSERT_FALSE(this->Page.isEmpty());
  }

  QTemporaryDir Dir;
  QString Collection;
  QByteArray Page;
};
}

TEST_F(HelpEngine, RegistersOneNamespaceAndServesThePage)
{
  QHelpEngineCore engine(this->Dir.filePath("registry.qhc"));
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
  // Qt 6 opens an engine read-only unless told otherwise, and a read-only
  // engine registers nothing (DilatrixHelpRegistration does the same).
  engine.setReadOnly(false);
#endif
  ASSERT_TRUE(engine.setupData()) << engine.error().toStdString();
  ASSERT_TRUE(engine.registerDocumentation(this->Collection)) << engine.error().toStdString();

  const QStringList namespaces = engine.registeredDocumentations();
  ASSERT_EQ(namespaces.size(), 1);
  const QString helpNamespace = namespaces.front();

  // The desktop client's lookup of the help of proxy "Dilatrix" in group
  // "filters": the folder is taken to be the namespace's base name.
  const QString folder = QFileInfo(helpNamespace).baseName();
  EXPECT_EQ(folder, "Dilatrix");
  const QUrl hostUrl(QString("qthelp://%1/%2/filters.Dilatrix.html").arg(helpNamespace, folder));
  EXPECT_EQ(engine.fileData(hostUrl), this->Page);

  // The same page under the lower-cased host part Qt itself writes.
  const QUrl lowerUrl(
    QString("qthelp://%1/Dilatrix/filters.Dilatrix.html").arg(helpNamespace.toLower()));
  EXPECT_EQ(engine.fileData(lowerUrl), this->Page);
  EXPECT_TRUE(engine.findFile(lowerUrl).isValid());

  // A page the collection does not hold is not found: the lookup is real.
  const QUrl otherUrl(QString("qthelp://%1/Dilatrix/filters.Other.html").arg(helpNamespace));
  EXPECT_TRUE(engine.fileData(otherUrl).isEmpty());

  // The one file the collection lists is the page (no filter asked for:
  // Qt 6 takes no attribute list here).
  const QList<QUrl> files = engine.files(helpNamespace, QString());
  ASSERT_EQ(files.size(), 1);
  EXPECT_EQ(files.front().fileName(), "filters.Dilatrix.html");
}
