/**
 * A check, made once per process when the plug-in is loaded, that the
 * host's VTK can read appended XML: ParaView's default file format, which
 * VTK 9.2 cannot read with a libexpat that defers reparsing (expat 2.6, and
 * Debian 12's libexpat from 2.5.0-1+deb12u2 on). Where it cannot, the user
 * is told once, with the fix.
 */

#ifndef DilatrixAppendedXMLCheck_h
#define DilatrixAppendedXMLCheck_h

#include <string>

namespace dilatrix
{
/**
 * Whether this process's VTK reads back a small appended, raw-encoded image
 * that it has just written, value for value. The image is larger than the
 * first block the reader hands its parser, which is where the fault shows;
 * the parser's messages are kept out of the host's output.
 */
bool HostReadsAppendedXML();

/**
 * The warning for a host that cannot: what fails, and the line that mends
 * it. `fixLibrary` is the path of the preload library, or empty when it
 * cannot be found.
 */
std::string AppendedXMLWarning(const std::string& fixLibrary);

/**
 * Runs the check the first time it is called in a process and, if the host
 * fails it, shows the warning in the host's output window. Of the ranks of
 * an MPI job only the first checks and speaks.
 */
void WarnOnceIfHostCannotReadAppendedXML();
}

#endif
