// Shared helpers of the reader's tests: the fixture folder, a reader run
// that collects its error messages, and files written for one test.

#ifndef ReaderFixtures_h
#define ReaderFixtures_h

#include "vtkDilatrixFrdReader.h"

#include <vtkCommand.h>
#include <vtkExecutive.h>
#include <vtkNew.h>
#include <vtkSmartPointer.h>
#include <vtkUnstructuredGrid.h>

#include <fstream>
#include <string>

namespace readertest
{

/// A fixture file of tests/reader/fixtures.
inline std::string Fixture(const std::string& name)
{
  return std::string(DILATRIX_FRD_FIXTURES) + "/" + name;
}

/// Write `bytes` to a file of this name in the test's working folder.
inline std::string WriteFile(const std::string& name, const std::string& bytes)
{
  std::ofstream file(name, std::ios::binary | std::ios::trunc);
  file << bytes;
  return name;
}

/// The whole of a file.
inline std::string ReadWhole(const std::string& path)
{
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

/// Collects the text of the error events of the object it observes.
class ErrorCollector : public vtkCommand
{
public:
  static ErrorCollector* New() { return new ErrorCollector; }
  void Execute(vtkObject*, unsigned long, void* data) override
  {
    this->Text += static_cast<const char*>(data);
    this->Text += "\n";
  }
  std::string Text;
};

/// The output of a reader run on `path`, and the errors it reported.
struct ReadResult
{
  vtkSmartPointer<vtkUnstructuredGrid> Output;
  std::string Errors;
  bool Succeeded = false;
};

/// Read `path` as piece `piece` of `pieces`, at `time` when it is given.
inline ReadResult Read(const std::string& path, int piece = 0, int pieces = 1, const double* time = nullptr)
{
  vtkNew<vtkDilatrixFrdReader> reader;
  vtkNew<ErrorCollector> errors;
  reader->AddObserver(vtkCommand::ErrorEvent, errors);
  reader->GetExecutive()->AddObserver(vtkCommand::ErrorEvent, errors);
  reader->SetFileName(path.c_str());
  ReadResult result;
  reader->UpdateInformation();
  if (time)
  {
    result.Succeeded = reader->UpdateTimeStep(*time, piece, pieces) != 0;
  }
  else
  {
    result.Succeeded = reader->UpdatePiece(piece, pieces, 0) != 0;
  }
  result.Output = reader->GetOutput();
  result.Errors = errors->Text;
  return result;
}

}

#endif
