"""What the animation tool says: progress lines, the one-line failure a
user sees, and the counting of the errors VTK reports."""

import os
import sys

from vtkmodules.vtkCommonCore import vtkCommand, vtkOutputWindow


def step(message):
    """Prints one progress line at once, so a user sees where the run is."""
    print("==> " + message, flush=True)


class Failure(Exception):
    """A run that cannot go on; its text is the one line the user sees."""


class ErrorCounter:
    """Counts the errors VTK reports in this process, inside a with block.
    (An observer left installed would be called while Python shuts down.)"""

    def __enter__(self):
        self.count = 0
        self.window = vtkOutputWindow.GetInstance()
        self.tag = self.window.AddObserver(vtkCommand.ErrorEvent, self._seen)
        return self

    def __exit__(self, *_):
        self.window.RemoveObserver(self.tag)

    def _seen(self, *_):
        self.count += 1


def require_display():
    """Debian's pvbatch draws through X even off screen, and without a display
    it aborts the whole process at the first picture, leaving its output
    half-written: refuse to start instead."""
    if not os.environ.get("DISPLAY"):
        raise Failure("no display to draw in (DISPLAY is not set): run this under animation/run_headless.py, "
                      "as scripts/demo and scripts/animate do")


def finish(status):
    """Ends the script. Under pvbatch --mpi, sys.exit ends this rank without
    finalising MPI and the other ranks are killed; a run that went well
    just ends normally."""
    sys.stdout.flush()
    if status:
        sys.exit(status)
