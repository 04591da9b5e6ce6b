#include "DilatrixHelpStartPage.h"

#include <QHelpEngineCore>
#include <QList>
#include <QSettings>

namespace dilatrix
{
//------------------------------------------------------------------------------
QString HelpStartPageKey(const QString& helpNamespace)
{
  return QString("HelpWindow.%1.HomePage").arg(helpNamespace);
}

//------------------------------------------------------------------------------
QUrl SetHelpStartPage(QSettings& settings, QHelpEngineCore& engine, const QString& helpNamespace)
{
  const QString key = HelpStartPageKey(helpNamespace);
  // The window's own test of a saved start page: one it cannot show makes it
  // warn and look for index.html, so only a page it can show is kept.
  const QUrl saved = settings.value(key).toUrl();
  if (!saved.isEmpty() && !engine.fileData(saved).isEmpty())
  {
    return QUrl();
  }
  // No filter asked for: Qt 6 takes a filter name here, not attributes.
  const QList<QUrl> pages = engine.files(helpNamespace, QString(), "html");
  if (pages.isEmpty())
  {
    return QUrl();
  }
  settings.setValue(key, pages.front());
  return pages.front();
}

//------------------------------------------------------------------------------
void RemoveHelpStartPage(QSettings& settings, const QString& helpNamespace, const QUrl& stored)
{
  const QString key = HelpStartPageKey(helpNamespace);
  if (!stored.isEmpty() && settings.value(key).toUrl() == stored)
  {
    settings.remove(key);
  }
}
}
