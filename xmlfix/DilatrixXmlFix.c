/*
 * Lets ParaView 5.11 read appended VTK XML files on hosts whose libexpat
 * defers reparsing.
 *
 * libexpat 2.6 (and the Debian 12 builds that carry its security fixes,
 * 2.5.0-1+deb12u2 and later) holds back an unfinished token until enough
 * new input has arrived to make a retry worthwhile. VTK 9.2's XML reader
 * feeds its parser a block at a time and stops feeding at the start of the
 * appended-data section, which it then reads itself; with deferral on, the
 * parser has not yet reported the elements VTK waits for, VTK goes on
 * feeding, and the parser walks into the raw data: "not well-formed".
 * Later VTK releases switch deferral off for their own parsers. Preloaded
 * into a ParaView program, this library does the same for every parser made
 * through XML_ParserCreate and XML_ParserCreateNS, the two calls VTK makes.
 *
 * It changes nothing else: the real functions create the parser, parse
 * errors stay errors, and where libexpat has no XML_SetReparseDeferralEnabled
 * (releases without deferral) the parser is returned as it was made. It
 * does not link libexpat and loads nothing: a process that never loads
 * libexpat never calls these functions, and one that loads it late (a
 * Python extension module, say) is served from the copy its caller uses.
 */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>

#define DILATRIX_XMLFIX_EXPORT __attribute__((visibility("default")))

/* libexpat's types as its header declares them; the header is not needed
 * for three pointer-sized signatures. */
typedef struct XML_ParserStruct* XML_Parser;
typedef char XML_Char;
typedef unsigned char XML_Bool;
#define XML_FALSE ((XML_Bool)0)

typedef XML_Parser (*ParserCreateFunction)(const XML_Char*);
typedef XML_Parser (*ParserCreateNSFunction)(const XML_Char*, XML_Char);
typedef XML_Bool (*SetReparseDeferralFunction)(XML_Parser, XML_Bool);

/* The function `name` as the caller would have reached it without us:
 * normally in the libexpat next in the global search order; otherwise in
 * the caller's own scope, for a caller inside a module opened with
 * RTLD_LOCAL together with its libexpat (a Python extension module, say).
 * Nothing is loaded to find it, and NULL (a failed creation, to the
 * caller) where neither has it. */
static void* FindExpatSymbol(const char* name, void* caller, void* self)
{
  void* symbol = dlsym(RTLD_NEXT, name);
  if (symbol)
  {
    return symbol;
  }
  Dl_info callerInfo;
  if (!dladdr(caller, &callerInfo) || !callerInfo.dli_fname || !callerInfo.dli_fname[0])
  {
    return NULL;
  }
  void* library = dlopen(callerInfo.dli_fname, RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
  if (!library)
  {
    return NULL;
  }
  symbol = dlsym(library, name);
  dlclose(library);
  return symbol == self ? NULL : symbol; /* never ourselves again */
}

/* XML_SetReparseDeferralEnabled of the very library that made a parser:
 * a parser may only be handed to the library that made it, and nothing is
 * loaded to find it. NULL where that library has no such function. */
static SetReparseDeferralFunction FindDeferralSwitchBeside(void* creator)
{
  Dl_info creatorInfo;
  if (!dladdr(creator, &creatorInfo) || !creatorInfo.dli_fname)
  {
    return NULL;
  }
  void* library = dlopen(creatorInfo.dli_fname, RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
  if (!library)
  {
    return NULL;
  }
  void* symbol = dlsym(library, "XML_SetReparseDeferralEnabled");
  Dl_info symbolInfo;
  if (symbol && (!dladdr(symbol, &symbolInfo) || symbolInfo.dli_fbase != creatorInfo.dli_fbase))
  {
    symbol = NULL; /* found in one of its dependencies, not in it */
  }
  dlclose(library);
  return (SetReparseDeferralFunction)symbol;
}

/* Looked up on every call: a lookup costs far less than the parser it
 * serves, and keeps no state that threads would share. */
static XML_Parser WithoutReparseDeferral(XML_Parser parser, void* creator)
{
  if (parser)
  {
    SetReparseDeferralFunction setDeferral = FindDeferralSwitchBeside(creator);
    if (setDeferral)
    {
      setDeferral(parser, XML_FALSE);
    }
  }
  return parser;
}

DILATRIX_XMLFIX_EXPORT XML_Parser XML_ParserCreate(const XML_Char* encoding)
{
  ParserCreateFunction create = (ParserCreateFunction)FindExpatSymbol(
    "XML_ParserCreate", __builtin_return_address(0), (void*)&XML_ParserCreate);
  return create ? WithoutReparseDeferral(create(encoding), (void*)create) : NULL;
}

DILATRIX_XMLFIX_EXPORT XML_Parser XML_ParserCreateNS(const XML_Char* encoding, XML_Char separator)
{
  ParserCreateNSFunction create = (ParserCreateNSFunction)FindExpatSymbol(
    "XML_ParserCreateNS", __builtin_return_address(0), (void*)&XML_ParserCreateNS);
  return create ? WithoutReparseDeferral(create(encoding, separator), (void*)create) : NULL;
}
