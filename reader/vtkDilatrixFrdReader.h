/**
 * @class   vtkDilatrixFrdReader
 * @brief   read a CalculiX result file (.frd) into an unstructured grid
 *
 * vtkDilatrixFrdReader reads the nodes, the elements and the nodal result
 * blocks of a result file the CalculiX solver writes, in its text form
 * (*NODE FILE) or its binary form (*NODE OUTPUT). Elements become VTK
 * cells in VTK's node order; the solver's node and element numbers are
 * kept as the point array "Node Number" and the cell array
 * "Element Number".
 *
 * Each eigenmode of a frequency step becomes one point array per field,
 * named by the field and the solver's mode number ("DISP [2]"), carrying
 * the mode's number, eigenfrequency (cycles per time) and eigenvalue in
 * the information keys MODE(), FREQUENCY() and EIGENVALUE(); the field
 * data holds the arrays "Mode", "Frequency" and "Eigenvalue", one tuple
 * per mode. The result blocks of static and transient steps become point
 * arrays named by their field ("DISP", "STRESS"), one set per time, and
 * their times are the reader's time steps.
 *
 * The whole file is read by the process of rank 0 (piece 0); the other
 * pieces are empty, with the same arrays, holding no tuples. The other
 * ranks read the headers only, for the time steps. What was read is kept
 * until the file name, size or modification time changes, and the output
 * shares its arrays.
 *
 * A file that is not a well-formed result file gets an error naming the
 * line or byte offset and what was expected there, and an empty output.
 */

#ifndef vtkDilatrixFrdReader_h
#define vtkDilatrixFrdReader_h

#include "DilatrixFrdReaderExport.h"

#include <vtkUnstructuredGridAlgorithm.h>

#include <memory>

class vtkInformationDoubleKey;
class vtkInformationIntegerKey;

class DILATRIXFRDREADER_EXPORT vtkDilatrixFrdReader : public vtkUnstructuredGridAlgorithm
{
public:
  /**
   * Create a reader without a file name.
   */
  static vtkDilatrixFrdReader* New();
  vtkTypeMacro(vtkDilatrixFrdReader, vtkUnstructuredGridAlgorithm);

  /**
   * Print the base class, then the file name.
   */
  void PrintSelf(ostream& os, vtkIndent indent) override;

  ///@{
  /**
   * The result file to read.
   */
  vtkSetStringMacro(FileName);
  vtkGetStringMacro(FileName);
  ///@}

  /**
   * 1 when the file at `fileName` begins as a result file does (its first
   * record is the header "1C"), else 0.
   */
  int CanReadFile(const char* fileName);

  /**
   * Keys on the point arrays of eigenmodes: the solver's mode number, the
   * eigenfrequency in cycles per time, and the eigenvalue (the square of
   * the angular frequency), where the file gives it.
   */
  static vtkInformationIntegerKey* MODE();
  static vtkInformationDoubleKey* FREQUENCY();
  static vtkInformationDoubleKey* EIGENVALUE();

protected:
  vtkDilatrixFrdReader();
  ~vtkDilatrixFrdReader() override;

  int RequestInformation(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;
  int RequestData(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;

  char* FileName;

private:
  vtkDilatrixFrdReader(const vtkDilatrixFrdReader&) = delete;
  void operator=(const vtkDilatrixFrdReader&) = delete;

  /// Read the file again if it is not what was read last; false on error.
  bool Refresh(bool headersOnly);

  struct Cache;
  std::unique_ptr<Cache> Read;
};

#endif
