/**
 * @class   DilatrixHelpRegistration
 * @brief   makes sure the desktop client's help engine holds the filter's page
 *
 * The desktop client registers the help collection the plug-in hands over
 * (DilatrixPlugin::GetBinaryResources) with its Qt help engine. Qt 6 opens
 * a help engine read-only unless told otherwise, and ParaView 5.13 built
 * with Qt 6 (Debian 13) never tells it: every registration then fails with
 * "Cannot register namespace", and the filter's help button opens a blank
 * page. Once the client has processed the plug-in, this start-up component
 * checks for the collection's namespace and, where it is missing, makes the
 * engine writable and registers the collection itself. With Qt 5
 * (ParaView 5.11) the collection is already there and nothing changes.
 *
 * Only the desktop client starts it; other hosts load the plug-in without
 * ever calling startup().
 */

#ifndef DilatrixHelpRegistration_h
#define DilatrixHelpRegistration_h

#include <pqAutoStartInterface.h>

#include <QObject>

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
   * Check the help engine once the client's event loop runs again, after
   * the client's own handling of the plug-in's help collection.
   */
  void startup() override;

  /**
   * Nothing: the registered collection stays until the client exits.
   */
  void shutdown() override;

private Q_SLOTS:
  void registerMissingCollection();

private:
  Q_DISABLE_COPY(DilatrixHelpRegistration)

  /// The collection as a file for the engine to read, kept for the session.
  QTemporaryFile* Collection = nullptr;
};

#endif
