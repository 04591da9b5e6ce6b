/*
 * Writes the embedded help collection to a temporary file, registers that file with the client's
 * help engine and stores its start page in the settings. startup() only queues
 * completeHelpEngine(), which does the work in a later turn of the event loop and records the
 * outcome in Namespace, StartPage and Collection. shutdown() uses these to take back the start
 * page and delete the file. An empty Namespace means no attempt has succeeded yet.
 */
#include "DilatrixHelpRegistration.h"

#include "DilatrixHelpStartPage.h"
#include "DilatrixResources.h"

#include <pqApplicationCore.h>
#include <pqSettings.h>

#include <QByteArray>
#include <QDir>
#include <QHelpEngine>
#include <QTemporaryFile>
#include <QTimer>
#include <QtGlobal>

//------------------------------------------------------------------------------
DilatrixHelpRegistration::DilatrixHelpRegistration(QObject* parent)
  : QObject(parent)
{
}

//------------------------------------------------------------------------------
DilatrixHelpRegistration::~DilatrixHelpRegistration() = default;

//------------------------------------------------------------------------------
void DilatrixHelpRegistration::startup()
{
  // The client starts the component while it is still loading the plug-in.
  QTimer::singleShot(0, this, &DilatrixHelpRegistration::completeHelpEngine);
}

//------------------------------------------------------------------------------
void DilatrixHelpRegistration::shutdown()
{
  pqApplicationCore* core = pqApplicationCore::instance();
  if (core && core->settings())
  {
    // An empty StartPage makes this call remove nothing, so shutdown() also works when no page was
    // ever stored.
    dilatrix::RemoveHelpStartPage(*core->settings(), this->Namespace, this->StartPage);
  }
  this->StartPage.clear();
  // The client never destroys its start-up components, and the file would
  // outlive the session with them.
  delete this->Collection;
  // With both members reset, a second shutdown() finds nothing left to remove or delete.
  this->Collection = nullptr;
}

//------------------------------------------------------------------------------
void DilatrixHelpRegistration::completeHelpEngine()
{
  pqApplicationCore* core = pqApplicationCore::instance();
  QHelpEngine* engine = core ? core->helpEngine() : nullptr;
  // Once Namespace is set, a repeated startup() ends here and creates no second file.
  if (!engine || !this->Namespace.isEmpty())
  {
    return;
  }
  this->Namespace = this->registerMissingCollection(*engine);
  // This must follow the registration, because the page is looked up among the files the engine
  // holds for the namespace.
  if (!this->Namespace.isEmpty() && core->settings())
  {
    this->StartPage = dilatrix::SetHelpStartPage(*core->settings(), *engine, this->Namespace);
  }
}

//------------------------------------------------------------------------------
QString DilatrixHelpRegistration::registerMissingCollection(QHelpEngine& engine)
{
  auto* collection = new QTemporaryFile(QDir::tempPath() + "/Dilatrix-XXXXXX.qch", this);
  // The engine opens the file by name, so the decoded bytes must leave the write buffer before
  // namespaceName() reads them.
  if (!collection->open() ||
    collection->write(QByteArray::fromBase64(dilatrix::HelpCollectionBase64())) < 0 ||
    !collection->flush())
  {
    delete collection;
    return QString();
  }
  const QString helpNamespace = QHelpEngineCore::namespaceName(collection->fileName());
  // An empty name means the file did not read as a help collection. A name the engine already
  // holds is still returned, so the caller can set its start page, while Collection stays null.
  if (helpNamespace.isEmpty() || engine.registeredDocumentations().contains(helpNamespace))
  {
    delete collection;
    return helpNamespace;
  }

  if (engine.isReadOnly())
  {
    // The engine's collection is ParaView's own temporary file; opening it
    // again writable keeps what it holds.
    engine.setReadOnly(false);
    engine.setupData();
  }
  if (!engine.registerDocumentation(collection->fileName()))
  {
    qWarning("Dilatrix: the help collection could not be registered: %s",
      qPrintable(engine.error()));
    delete collection;
    return QString();
  }
  // The engine goes on reading pages from this path and a QTemporaryFile removes its file when
  // destroyed, so the object has to live until shutdown().
  this->Collection = collection;
  return helpNamespace;
}
