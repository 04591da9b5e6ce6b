"""The filters of the macro's scene, found as the macro ties them: by the
property links that set their Scale Factor to the animated filter's. Used
by the pvpython macro cases and by the desktop tests' probe macro."""

from paraview import simple

# vtkSMLink's update directions: the property read, and the one set to it.
LINK_INPUT, LINK_OUTPUT = 1, 2


def linked_from(proxy, name):
    """The pipeline's proxies whose property `name` a registered property
    link sets to `proxy`'s."""
    manager = proxy.SMProxy.GetSessionProxyManager()
    found = []
    for index in range(manager.GetNumberOfLinks()):
        link = manager.GetRegisteredLink(manager.GetLinkName(index))
        if not link.IsA("vtkSMPropertyLink"):
            continue
        ends = [(link.GetLinkedProxy(i).GetGlobalID(), link.GetLinkedPropertyName(i),
                 link.GetLinkedObjectDirection(i)) for i in range(link.GetNumberOfLinkedObjects())
                if link.GetLinkedProxy(i) is not None]
        if (proxy.SMProxy.GetGlobalID(), name, LINK_INPUT) in ends:
            found.extend(ident for ident, linked, direction in ends if linked == name and direction == LINK_OUTPUT)
    return [p for p in simple.GetSources().values() if p.SMProxy.GetGlobalID() in found]
