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
 * their times are the reader's time steps. The point data's vectors are
 * the first displacements (DISP) read, the lowest mode's in a file of
 * modes, else the first three-component array read: what filters that
 * take a vector field start on.
 *
 * The point arrays of results read can be chosen (the point array
 * selection, by those names): the values of the others are passed over
 * and take no memory, since a solver's file holds many modes and fields,
 * each as large as the mesh's points. Every array is read until disabled.
 *
 * The whole file is read by the process of rank 0 (piece 0); the other
 * pieces are empty, with the same arrays, holding no tuples. The pipeline
 * information comes from the blocks' headers alone, on every rank; rank 0
 * reads the mesh and the values of the arrays chosen when the data are
 * asked for. What was read is kept until the file name, size or
 * modification time changes, or an array not read is chosen, and the
 * output shares its arrays.
 *
 * A file that is not a well-formed result file gets an error naming the
 * line or byte offset and what was expected there, and an empty output;
 * one that is no result file at all (empty, binary, other text, a
 * directory) gets an error that says so.
 */

#ifndef vtkDilatrixFrdReader_h
#define vtkDilatrixFrdReader_h

#include "DilatrixFrdReaderExport.h"

#include <vtkUnstructuredGridAlgorithm.h>

#include <memory>
#include <string>
#include <vector>

class vtkDataArraySelection;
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
   * record is the header "1C") or is named as one (.frd) whatever it
   * holds, else 0: ParaView then picks this reader for a damaged or foreign
   * .frd too, whose read says what is wrong with it.
   */
  int CanReadFile(const char* fileName);

  /**
   * The point arrays of results to read, by their output names ("DISP [2]",
   * "STRESS"), as of the file's last pipeline information; the names of a
   * file not yet looked at are not there, and count as chosen.
   */
  vtkDataArraySelection* GetPointDataArraySelection() { return this->PointDataArraySelection; }

  ///@{
  /**
   * The point array selection by name and index, as ParaView's array
   * selection properties ask for it; a status of 0 leaves the array out.
   */
  int GetNumberOfPointArrays();
  const char* GetPointArrayName(int index);
  int GetPointArrayStatus(const char* name);
  void SetPointArrayStatus(const char* name, int status);
  ///@}

  /**
   * The later of the reader's own modification time and its selection's.
   */
  vtkMTimeType GetMTime() override;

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
  vtkDataArraySelection* PointDataArraySelection;

private:
  vtkDilatrixFrdReader(const vtkDilatrixFrdReader&) = delete;
  void operator=(const vtkDilatrixFrdReader&) = delete;

  /**
   * Bring what was read up to date with the file: its headers, and with
   * `values` the mesh and the values of the chosen blocks (those of the
   * others are dropped); false on error.
   */
  bool Refresh(bool values);
  /// Parse the file into the cache (see dilatrix::ReadFrdFile); false on error.
  bool Parse(long long size, long long modified, bool headersOnly, std::vector<bool> wanted);
  /// Whether the block of output name `name` is read.
  bool Chosen(const std::string& name);

  struct Cache;
  std::unique_ptr<Cache> Read;
};

#endif
