/**
 * The page the desktop client's help window opens on first, for the
 * plug-in's help namespace.
 *
 * ParaView 5.13's help window, when it opens, shows the start page of the
 * first namespace its help engine holds: the page stored in the client's
 * settings under "HelpWindow.<namespace>.HomePage" (where its "Save as home
 * page" button puts it), or else the namespace's index.html. The plug-in's
 * collection holds its one page and no index.html, and where its namespace
 * is the only one (Debian 13's ParaView registers no documentation of its
 * own) the window warned "Could not locate index.html" before it turned to
 * the filter's page. Storing the collection's page as the namespace's start
 * page for the session lets the window open on it directly.
 */

#ifndef DilatrixHelpStartPage_h
#define DilatrixHelpStartPage_h

#include <QString>
#include <QUrl>

class QHelpEngineCore;
class QSettings;

namespace dilatrix
{
/**
 * "HelpWindow.<namespace>.HomePage", the settings key of the namespace's
 * start page.
 */
QString HelpStartPageKey(const QString& helpNamespace);

/**
 * Store the first page the engine lists for `helpNamespace` as the
 * namespace's start page, unless `settings` already hold a start page the
 * engine can show (the user's). Returns the page stored, or an empty URL
 * when nothing was stored.
 */
QUrl SetHelpStartPage(QSettings& settings, QHelpEngineCore& engine, const QString& helpNamespace);

/**
 * Remove the start page `stored` that SetHelpStartPage() put in `settings`,
 * unless another has been saved since. An empty `stored` removes nothing.
 */
void RemoveHelpStartPage(QSettings& settings, const QString& helpNamespace, const QUrl& stored);
}

#endif
