// The exception the result-file parser reports a fault with. It never
// leaves the reader: vtkDilatrixFrdReader turns it into an error message.

#ifndef DilatrixFrdError_h
#define DilatrixFrdError_h

#include <stdexcept>
#include <string>

namespace dilatrix
{

class FrdError : public std::runtime_error
{
public:
  explicit FrdError(const std::string& message)
    : std::runtime_error(message)
  {
  }
};

}

#endif
