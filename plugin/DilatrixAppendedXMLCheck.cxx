#include "DilatrixAppendedXMLCheck.h"

#include <vtkCallbackCommand.h>
#include <vtkExecutive.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkMultiProcessController.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkSetGet.h>
#include <vtkXMLImageDataReader.h>
#include <vtkXMLImageDataWriter.h>

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <mutex>

namespace
{
// 1024 floats make a document of about 4.7 kB, past the block the reader
// gives its parser first; documents that fit in one block read on every
// host.
constexpr int ProbeValues = 1024;

void IgnoreEvent(vtkObject*, unsigned long, void*, void*) {}

// The preload library, where the install and the build tree put it beside
// this plug-in's folder; empty when it is not there.
std::string FixLibraryBesidePlugin()
{
  Dl_info info;
  if (!dladdr(reinterpret_cast<void*>(&dilatrix::HostReadsAppendedXML), &info) ||
    !info.dli_fname)
  {
    return std::string();
  }
  std::string plugin = info.dli_fname;
  std::string::size_type slash = plugin.rfind('/');
  if (slash == std::string::npos)
  {
    return std::string();
  }
  std::string candidate = plugin.substr(0, slash + 1) + DILATRIX_XMLFIX_FROM_PLUGIN;
  char resolved[PATH_MAX];
  return realpath(candidate.c_str(), resolved) ? std::string(resolved) : std::string();
}
}

namespace dilatrix
{
//------------------------------------------------------------------------------
bool HostReadsAppendedXML()
{
  vtkNew<vtkFloatArray> values;
  values->SetName("probe");
  values->SetNumberOfTuples(ProbeValues);
  for (int i = 0; i < ProbeValues; ++i)
  {
    values->SetValue(i, static_cast<float>(i) + 0.5f);
  }
  vtkNew<vtkImageData> image;
  image->SetDimensions(ProbeValues, 1, 1);
  image->GetPointData()->AddArray(values);

  vtkNew<vtkXMLImageDataWriter> writer;
  writer->SetInputData(image);
  writer->WriteToOutputStringOn();
  writer->SetDataModeToAppended();
  writer->EncodeAppendedDataOff();
  writer->SetCompressorTypeToNone();
  if (!writer->Write())
  {
    return true; // nothing to learn about reading
  }

  // The reader and its parser report through these observers instead of
  // the host's output window: a failure here is the finding, not an error.
  vtkNew<vtkCallbackCommand> quiet;
  quiet->SetCallback(&IgnoreEvent);
  vtkNew<vtkXMLImageDataReader> reader;
  reader->SetReaderErrorObserver(quiet);
  reader->SetParserErrorObserver(quiet);
  reader->AddObserver(vtkCommand::ErrorEvent, quiet);
  reader->AddObserver(vtkCommand::WarningEvent, quiet);
  reader->GetExecutive()->AddObserver(vtkCommand::ErrorEvent, quiet);
  reader->ReadFromInputStringOn();
  reader->SetInputString(writer->GetOutputString());
  reader->Update();

  vtkFloatArray* read =
    vtkFloatArray::SafeDownCast(reader->GetOutput()->GetPointData()->GetArray("probe"));
  if (!read || read->GetNumberOfTuples() != ProbeValues)
  {
    return false;
  }
  for (int i = 0; i < ProbeValues; ++i)
  {
    if (read->GetValue(i) != values->GetValue(i))
    {
      return false;
    }
  }
  return true;
}

//------------------------------------------------------------------------------
std::string AppendedXMLWarning(const std::string& fixLibrary)
{
  std::string library = fixLibrary.empty() ? "libdilatrix-xmlfix.so (installed with Dilatrix "
                                             "under lib/dilatrix)"
                                           : fixLibrary;
  return "Dilatrix: this ParaView cannot read appended VTK XML files (.vtu, .vti, .vtp, ... "
         "as ParaView writes them by default): its libexpat defers reparsing, which this VTK "
         "does not expect, and such files read as \"not well-formed\". Start ParaView with "
         "LD_PRELOAD=" +
    library + " (or through dilatrix-paraview) to read them.\n";
}

//------------------------------------------------------------------------------
void WarnOnceIfHostCannotReadAppendedXML()
{
  static std::once_flag checked;
  std::call_once(checked, [] {
    // The ranks of one MPI job share one host's libraries and one
    // terminal: the first rank speaks for all.
    vtkMultiProcessController* controller = vtkMultiProcessController::GetGlobalController();
    if (controller && controller->GetLocalProcessId() > 0)
    {
      return;
    }
    if (!HostReadsAppendedXML())
    {
      vtkOutputWindowDisplayWarningText(AppendedXMLWarning(FixLibraryBesidePlugin()).c_str());
    }
  });
}
}
