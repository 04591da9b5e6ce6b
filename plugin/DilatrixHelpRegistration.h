/**
 * @class   DilatrixHelpRegistration
 * @brief   makes ParaView 5.13's desktop client open the filter's help page
 *
 * The desktop client registers the help collection the plug-in hands over
 * (DilatrixPlugin::GetBinaryResources) with its Qt help engine when its help
 * window first opens. ParaView 5.13 built with Qt 6 (Debian 13) leaves that
 * engine read-only, Qt 6's default: every registration then fails with
 * "Cannot register namespace", and the filter's help button opens a blank
 * page. Once the client has loaded the plug-in, this start-up component
 * makes the engine writable and registers the collection itself. It also
 * stores the collection's page as the start page of its namespace for the
 * session (DilatrixHelpStartPage.h): the collection is then the engine's
 * only documentation, and the help window would otherwise look for an
 * index.html in it first and warn that there is none.
 *
 * The plug-in has it only where ParaView is built with Qt 6: ParaView
 * 5.11's Qt 5 engine registers the collection, and its help window opens on
 * the home page of ParaView's own documentation before the filter's page.
 * Only the desktop client starts it; other hosts load the plug-in without
 * ever calling startup().
 */

#ifndef DilatrixHelpRegistration_h
#define DilatrixHelpRegistration_h

#include <pqAutoStartInterface.h>

#include <QObject>
#include <QString>
#include <QUrl>

class QHelpEngine;
class QTemporaryFile;

class DilatrixHelpRegistration
  : public QObject
  , public pqAutoStartInterface
{
  Q_OBJECT
  Q_INTERFACES(pqAutoStartInterface)

public:
  /**
   * A component that does nothing until startup().
   */
  explicit DilatrixHelpRegistration(QObject* parent = nullptr);
  ~DilatrixHelpRegistration() override;

  /**
   * Complete the help engine once the client's event loop runs again, when
   * the client has finished loading the plug-in.
   */
  void startup() override;

  /**
   * At the end of the session: remove the start page stored, unless the
   * user has saved another, and the collection's file. The client calls it
   * before it destroys its settings and its help engine.
   */
  void shutdown() override;

private Q_SLOTS:
  void completeHelpEngine();

private:
  Q_DISABLE_COPY(DilatrixHelpRegistration)

  /**
   * Register the collection with `engine` where its namespace is missing,
   * making the engine writable first. Returns the namespace, or an empty
   * string if the collection is not registered.
   */
  QString registerMissingCollection(QHelpEngine& engine);

  /// The collection as a file for the engine to read, kept for the session.
  QTemporaryFile* Collection = nullptr;
  /// The collection's namespace, once the engine holds it.
  QString Namespace;
  /// The start page stored in the client's settings, if any.
  QUrl StartPage;
};

#endif
