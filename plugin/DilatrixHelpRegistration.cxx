#include "DilatrixHelpRegistration.h"

#include "DilatrixResources.h"

#include <pqApplicationCore.h>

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
  // The client registers the plug-in's resources in its own handler of the
  // same plug-in load; the check waits until that has run.
  QTimer::singleShot(0, this, &DilatrixHelpRegistration::registerMissingCollection);
}

//------------------------------------------------------------------------------
void DilatrixHelpRegistration::shutdown() {}

//------------------------------------------------------------------------------
void DilatrixHelpRegistration::registerMissingCollection()
{
  pqApplicationCore* core = pqApplicationCore::instance();
  QHelpEngine* engine = core ? core->helpEngine() : nullptr;
  if (!engine || this->Collection)
  {
    return;
  }

  auto* collection = new QTemporaryFile(QDir::tempPath() + "/Dilatrix-XXXXXX.qch", this);
  if (!collection->open() ||
    collection->write(QByteArray::fromBase64(dilatrix::HelpCollectionBase64())) < 0 ||
    !collection->flush())
  {
    delete collection;
    return;
  }
  const QString helpNamespace = QHelpEngineCore::namespaceName(collection->fileName());
  if (helpNamespace.isEmpty() || engine->registeredDocumentations().contains(helpNamespace))
  {
    delete collection;
    return;
  }

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
  if (engine->isReadOnly())
  {
    // The engine's collection is ParaView's own temporary file; opening it
    // again writable keeps what it holds.
    engine->setReadOnly(false);
    engine->setupData();
  }
#endif
  if (engine->registerDocumentation(collection->fileName()))
  {
    this->Collection = collection;
  }
  else
  {
    qWarning("Dilatrix: the help collection could not be registered: %s",
      qPrintable(engine->error()));
    delete collection;
  }
}
