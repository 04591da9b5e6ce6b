// The start page the desktop client's start-up component stores for the
// plug-in's help namespace, on a help engine holding the decoded collection
// and settings of the test's own, as the client's help window reads them.

#include "DilatrixHelpStartPage.h"
#include "HelpCollectionFixture.h"

#include <QHelpEngineCore>
#include <QSettings>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
class HelpStartPage : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(this->Dir.isValid());
    const QString collection =
      helptest::WriteFile(this->Dir, "Dilatrix.qch", helptest::DecodedCollection());
    ASSERT_FALSE(collection.isEmpty());
    this->Engine = std::make_unique<QHelpEngineCore>(this->Dir.filePath("registry.qhc"));
    this->Engine->setReadOnly(false);
    ASSERT_TRUE(this->Engine->setupData()) << this->Engine->error().toStdString();
    ASSERT_TRUE(this->Engine->registerDocumentation(collection))
      << this->Engine->error().toStdString();
    const QStringList namespaces = this->Engine->registeredDocumentations();
    ASSERT_EQ(namespaces.size(), 1);
    this->Namespace = namespaces.front();
    this->Settings =
      std::make_unique<QSettings>(this->Dir.filePath("settings.ini"), QSettings::IniFormat);
    this->Key = QString("HelpWindow.%1.HomePage").arg(this->Namespace);
  }

  /// What the client's help window shows of the stored start page (empty:
  /// it cannot show it, and looks for an index.html instead). The key is
  /// the window's own.
  QByteArray ShownStartPage() const
  {
    return this->Engine->fileData(this->Settings->value(this->Key).toUrl());
  }

  QTemporaryDir Dir;
  std::unique_ptr<QHelpEngineCore> Engine;
  std::unique_ptr<QSettings> Settings;
  QString Namespace;
  QString Key;
};
}

TEST_F(HelpStartPage, StoresTheFiltersPageAndRemovesItAtTheEnd)
{
  bool ok = false;
  const helptest::Database database(this->Dir.filePath("Dilatrix.qch"));
  const QByteArray page = helptest::StoredPage(database, "filters.Dilatrix.html", ok);
  ASSERT_TRUE(ok);

  const QUrl stored = dilatrix::SetHelpStartPage(*this->Settings, *this->Engine, this->Namespace);
  EXPECT_EQ(stored.fileName(), "filters.Dilatrix.html");
  EXPECT_EQ(this->Settings->value(this->Key).toUrl(), stored);
  EXPECT_EQ(this->ShownStartPage(), page);

  dilatrix::RemoveHelpStartPage(*this->Settings, this->Namespace, stored);
  EXPECT_FALSE(this->Settings->contains(this->Key));
}

TEST_F(HelpStartPage, KeepsAStartPageTheUserSaved)
{
  struct Case
  {
    const char* What;
    // The start page in the settings before the session.
    QString Before;
    // Whether the session stores a page of its own.
    bool Stores;
  };
  const QString filtersPage = QString("qthelp://%1/Dilatrix/filters.Dilatrix.html").arg(this->Namespace);
  const QString gonePage = QString("qthelp://%1/Dilatrix/filters.Gone.html").arg(this->Namespace);
  const std::vector<Case> cases = {
    { "a page the engine shows, saved by the user", filtersPage, false },
    { "a page the engine no longer holds, which the window cannot show", gonePage, true },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.What);
    this->Settings->setValue(this->Key, QUrl(c.Before));
    const QUrl stored = dilatrix::SetHelpStartPage(*this->Settings, *this->Engine, this->Namespace);
    EXPECT_EQ(!stored.isEmpty(), c.Stores);
    EXPECT_FALSE(this->ShownStartPage().isEmpty()) << "the window opens on a page it can show";
    if (!c.Stores)
    {
      EXPECT_EQ(this->Settings->value(this->Key).toUrl(), QUrl(c.Before));
    }

    // The end of the session takes away only what it stored.
    dilatrix::RemoveHelpStartPage(*this->Settings, this->Namespace, stored);
    EXPECT_EQ(this->Settings->contains(this->Key), !c.Stores);
  }
}

TEST_F(HelpStartPage, EndOfSessionKeepsAPageTheUserSavedMeanwhile)
{
  const QUrl stored = dilatrix::SetHelpStartPage(*this->Settings, *this->Engine, this->Namespace);
  ASSERT_FALSE(stored.isEmpty());
  // The help window's "Save as home page" during the session.
  const QUrl saved(QString("qthelp://%1/Dilatrix/filters.Dilatrix.html#top").arg(this->Namespace));
  this->Settings->setValue(this->Key, saved);

  dilatrix::RemoveHelpStartPage(*this->Settings, this->Namespace, stored);
  EXPECT_EQ(this->Settings->value(this->Key).toUrl(), saved);
}

TEST_F(HelpStartPage, NamespaceWithoutPagesGetsNone)
{
  EXPECT_TRUE(dilatrix::SetHelpStartPage(*this->Settings, *this->Engine, "Other.org").isEmpty());
  EXPECT_FALSE(this->Settings->contains(dilatrix::HelpStartPageKey("Other.org")));
}
