/*
 * A library that uses libexpat the way VTK does, for the interposer test:
 * it is opened with RTLD_LOCAL, so its libexpat stays outside the global
 * scope, as with a Python extension module.
 */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <expat.h>
#include <string.h>

#define PROBE_EXPORT __attribute__((visibility("default")))

static void CountStart(void* userData, const XML_Char* name, const XML_Char** attributes)
{
  (void)name;
  (void)attributes;
  ++*(int*)userData;
}

static void* RealExpat(const char* name)
{
  void* library = dlopen("libexpat.so.1", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
  void* symbol = library ? dlsym(library, name) : NULL;
  if (library)
  {
    dlclose(library);
  }
  return symbol;
}

/*
 * Whether a parser reports an element whose start tag arrived in two
 * pieces, a long unfinished one and then its last two bytes: a parser that
 * defers reparsing waits for much more input first. The parser comes from
 * XML_ParserCreate or XML_ParserCreateNS as this library's calls resolve
 * them, or, with `direct`, from libexpat's own function.
 */
PROBE_EXPORT int ProbeStartTagSeen(int withNamespaces, int direct)
{
  XML_Parser parser;
  if (withNamespaces)
  {
    XML_Parser (*create)(const XML_Char*, XML_Char) =
      direct ? (XML_Parser(*)(const XML_Char*, XML_Char))RealExpat("XML_ParserCreateNS") : &XML_ParserCreateNS;
    parser = create(NULL, '|');
  }
  else
  {
    XML_Parser (*create)(const XML_Char*) =
      direct ? (XML_Parser(*)(const XML_Char*))RealExpat("XML_ParserCreate") : &XML_ParserCreate;
    parser = create(NULL);
  }
  if (!parser)
  {
    return -1;
  }
  int starts = 0;
  XML_SetUserData(parser, &starts);
  XML_SetStartElementHandler(parser, &CountStart);
  static char first[8192];
  memset(first, 'x', sizeof(first));
  memcpy(first, "<root a='", 9);
  int status = XML_Parse(parser, first, (int)sizeof(first), 0) == XML_STATUS_OK &&
    XML_Parse(parser, "'>", 2, 0) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return status ? starts : -1;
}

/* Whether this libexpat can defer reparsing at all. */
PROBE_EXPORT int ProbeExpatDefers(void)
{
  return RealExpat("XML_SetReparseDeferralEnabled") != NULL;
}
