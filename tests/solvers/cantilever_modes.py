"""The lowest modes of a steel cantilever, solved with FEniCSx and written as XDMF.

    python3 cantilever_modes.py OUTPUT.xdmf [--modes N]

A box L x W x H (1 x 0.1 x 0.05 m) clamped at x = 0, linear elasticity on
quadratic tetrahedra; the generalized eigenproblem K x = lambda M x solved
by SLEPc with shift-and-invert about 0. Each eigenvector, interpolated to
the vertices, is one time step of OUTPUT.xdmf (and OUTPUT.h5) on the same
mesh: the point array DISP (3 components), the time value the mode's
frequency in Hz, the lowest first. One line per mode on standard output
(its number and frequency), and a last line with the Euler-Bernoulli
frequency of the first bending mode, which a test compares with mode 1.
Exit 77 where the solver cannot run here (no dolfinx, or one built for
complex numbers), 2 on bad arguments, 1 when the solve fails.
"""

import argparse
import math
import os
import sys

LENGTH, WIDTH, HEIGHT = 1.0, 0.1, 0.05
YOUNG, POISSON, DENSITY = 210e9, 0.3, 7800.0
# Boxes along the beam and across its width and height, six tetrahedra each.
CELLS = (20, 2, 2)
# The first root of 1 + cos(b) cosh(b) = 0: a clamped-free beam's first bending mode.
BETA_1 = 1.8751040687
UNAVAILABLE = 77


def euler_bernoulli_first():
    """The first bending frequency (Hz) of the beam as a slender one,
    bending across its smaller side H."""
    inertia, area = WIDTH * HEIGHT ** 3 / 12, WIDTH * HEIGHT
    return BETA_1 ** 2 / (2 * math.pi * LENGTH ** 2) * math.sqrt(YOUNG * inertia / (DENSITY * area))


def fail(status, message):
    print("error: " + message, flush=True)
    return status


def vector_space(domain, degree):
    """A vector Lagrange space on `domain`, in the words of dolfinx 0.5 or 0.7 on."""
    from dolfinx import fem
    if hasattr(fem, "functionspace"):
        return fem.functionspace(domain, ("Lagrange", degree, (domain.geometry.dim,)))
    return fem.VectorFunctionSpace(domain, ("Lagrange", degree))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output", help="the .xdmf file to write (its .h5 beside it)")
    parser.add_argument("--modes", type=int, default=6, help="how many of the lowest modes (default 6)")
    arguments = parser.parse_args()
    if arguments.modes < 1:
        return fail(2, "--modes takes a whole number above 0, not %d" % arguments.modes)
    if not arguments.output.endswith(".xdmf"):
        return fail(2, "the output is an .xdmf file, not '%s'" % arguments.output)
    folder = os.path.dirname(os.path.abspath(arguments.output))
    if not os.path.isdir(folder):
        return fail(2, "no folder '%s' to write into" % folder)
    try:
        import numpy as np
        import ufl
        from mpi4py import MPI
        from petsc4py import PETSc
        from slepc4py import SLEPc
        import dolfinx
        from dolfinx import fem, io, mesh
        from dolfinx.fem.petsc import assemble_matrix
    except ImportError as missing:
        return fail(UNAVAILABLE, "FEniCSx is not installed here (%s): install python3-dolfinx and "
                                 "python3-slepc4py (scripts/install-deps)" % missing)
    if np.dtype(PETSc.ScalarType).kind == "c":
        # Its XDMF would split the shape into real_DISP and imag_DISP.
        return fail(UNAVAILABLE, "this dolfinx is built on PETSc for complex numbers; the modes are "
                                 "written with the real build (python3-dolfinx-real)")
    print("==> dolfinx %s: a %g x %g x %g m cantilever, %d x %d x %d boxes of tetrahedra, %d modes"
          % ((dolfinx.__version__, LENGTH, WIDTH, HEIGHT) + CELLS + (arguments.modes,)), flush=True)

    domain = mesh.create_box(MPI.COMM_WORLD, [np.zeros(3), np.array([LENGTH, WIDTH, HEIGHT])], list(CELLS),
                             cell_type=mesh.CellType.tetrahedron)
    # Linear tetrahedra lock in bending; quadratic ones give the beam's
    # frequencies on a mesh this coarse.
    space = vector_space(domain, 2)
    clamped = fem.locate_dofs_geometrical(space, lambda x: np.isclose(x[0], 0.0))
    bc = fem.dirichletbc(np.zeros(3, dtype=PETSc.ScalarType), clamped, space)
    lame_mu = YOUNG / (2 * (1 + POISSON))
    lame_lambda = YOUNG * POISSON / ((1 + POISSON) * (1 - 2 * POISSON))
    u, v = ufl.TrialFunction(space), ufl.TestFunction(space)

    def strain(w):
        return ufl.sym(ufl.grad(w))

    def stress(w):
        return 2 * lame_mu * strain(w) + lame_lambda * ufl.tr(strain(w)) * ufl.Identity(3)

    stiffness = fem.form(ufl.inner(stress(u), strain(v)) * ufl.dx)
    mass = fem.form(DENSITY * ufl.inner(u, v) * ufl.dx)
    # The clamped rows: 1 on K's diagonal, 0 on M's, so that their
    # eigenvalues are infinite and shift-and-invert about 0 never finds them.
    K = assemble_matrix(stiffness, bcs=[bc], diagonal=1.0)
    K.assemble()
    M = assemble_matrix(mass, bcs=[bc], diagonal=0.0)
    M.assemble()

    eps = SLEPc.EPS().create(domain.comm)
    eps.setOperators(K, M)
    eps.setProblemType(SLEPc.EPS.ProblemType.GHEP)
    eps.setDimensions(arguments.modes)
    eps.setTarget(0.0)
    eps.setWhichEigenpairs(SLEPc.EPS.Which.TARGET_MAGNITUDE)
    eps.getST().setType(SLEPc.ST.Type.SINVERT)
    eps.getST().getKSP().setType(PETSc.KSP.Type.PREONLY)
    eps.getST().getKSP().getPC().setType(PETSc.PC.Type.LU)
    eps.setTolerances(1e-10, 200)
    eps.solve()
    found = eps.getConverged()
    if found < arguments.modes:
        return fail(1, "SLEPc converged on %d of the %d modes asked for" % (found, arguments.modes))

    pairs = []
    for k in range(found):
        vector = K.createVecRight()
        value = eps.getEigenpair(k, vector)
        pairs.append((value.real, vector))
    pairs.sort(key=lambda pair: pair[0])
    shape = fem.Function(space)
    vertices = fem.Function(vector_space(domain, 1))
    vertices.name = "DISP"
    with io.XDMFFile(domain.comm, arguments.output, "w") as xdmf:
        xdmf.write_mesh(domain)
        for number, (value, vector) in enumerate(pairs[:arguments.modes], start=1):
            frequency = math.sqrt(value) / (2 * math.pi)
            vector.copy(shape.x.petsc_vec if hasattr(shape.x, "petsc_vec") else shape.vector)
            shape.x.scatter_forward()
            vertices.interpolate(shape)
            xdmf.write_function(vertices, frequency)
            print("mode %d: %.6g Hz" % (number, frequency), flush=True)
    print("Euler-Bernoulli first bending mode: %.6g Hz" % euler_bernoulli_first(), flush=True)
    print("==> the modes are in %s (and %s)" % (arguments.output, arguments.output[:-5] + ".h5"), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
