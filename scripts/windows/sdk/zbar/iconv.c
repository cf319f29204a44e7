/* iconv for ZBar on Windows: every conversion goes through UTF-16 with MultiByteToWideChar and
   WideCharToMultiByte. Input that is not valid in the source code page fails with EILSEQ, which
   ZBar relies on to try the next candidate encoding. Each call converts its whole input. */
#include "iconv.h"

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

struct converter {
  UINT from;
  UINT to;
};

static int same_name(const char* a, const char* b) {
  /* "UTF-8", "utf8", "ISO8859-1", "ISO-8859-1" and "iso_8859-1" all name the same thing. */
  for (;;) {
    while (*a == '-' || *a == '_') ++a;
    while (*b == '-' || *b == '_') ++b;
    if (!*a || !*b) return !*a && !*b;
    if (tolower((unsigned char)*a) != tolower((unsigned char)*b)) return 0;
    ++a;
    ++b;
  }
}

static UINT code_page(const char* name) {
  static const struct {
    const char* name;
    UINT cp;
  } table[] = {
      {"UTF8", CP_UTF8},       {"ISO8859-1", 28591},  {"LATIN1", 28591},   {"ISO8859-2", 28592},
      {"ISO8859-3", 28593},    {"ISO8859-4", 28594},  {"ISO8859-5", 28595}, {"ISO8859-6", 28596},
      {"ISO8859-7", 28597},    {"ISO8859-8", 28598},  {"ISO8859-9", 28599}, {"ISO8859-10", 28600},
      {"ISO8859-11", 874},     {"ISO8859-13", 28603}, {"ISO8859-15", 28605}, {"ISO8859-16", 28606},
      {"SJIS", 932},           {"SHIFTJIS", 932},     {"BIG5", 950},        {"GB18030", 54936},
      {"GBK", 936},            {"CP437", 437},        {"CP1250", 1250},     {"CP1251", 1251},
      {"CP1252", 1252},        {"CP1256", 1256},      {"EUCKR", 51949},     {"ASCII", 20127},
  };
  for (size_t i = 0; i < sizeof table / sizeof table[0]; ++i) {
    if (same_name(name, table[i].name)) return table[i].cp;
  }
  return 0;
}

iconv_t iconv_open(const char* tocode, const char* fromcode) {
  const UINT to = code_page(tocode);
  const UINT from = code_page(fromcode);
  if (!to || !from || !IsValidCodePage(to) || !IsValidCodePage(from)) {
    errno = EINVAL;
    return (iconv_t)-1;
  }
  struct converter* c = malloc(sizeof *c);
  if (!c) {
    errno = ENOMEM;
    return (iconv_t)-1;
  }
  c->from = from;
  c->to = to;
  return c;
}

/* Code pages for which the flags below are refused (see the MultiByteToWideChar page). */
static int takes_flags(UINT cp) {
  return cp != CP_UTF8 && cp != 54936 && !(cp >= 50220 && cp <= 50229) && cp != 42;
}

size_t iconv(iconv_t cd, char** inbuf, size_t* inbytesleft, char** outbuf, size_t* outbytesleft) {
  struct converter* c = cd;
  if (!inbuf || !*inbuf || !*inbytesleft) return 0; /* stateless: nothing to reset or flush */
  if (*inbytesleft > INT_MAX) {
    errno = EINVAL;
    return (size_t)-1;
  }
  const int in_len = (int)*inbytesleft;
  const DWORD to_wide = (c->from == CP_UTF8 || c->from == 54936 || c->from == 932 ||
                         c->from == 950 || c->from == 936 || c->from == 51949)
                            ? MB_ERR_INVALID_CHARS
                            : 0;
  const int wide_len = MultiByteToWideChar(c->from, to_wide, *inbuf, in_len, NULL, 0);
  if (wide_len <= 0) {
    errno = EILSEQ;
    return (size_t)-1;
  }
  WCHAR* wide = malloc(sizeof(WCHAR) * (size_t)wide_len);
  if (!wide) {
    errno = ENOMEM;
    return (size_t)-1;
  }
  MultiByteToWideChar(c->from, to_wide, *inbuf, in_len, wide, wide_len);

  BOOL used_default = FALSE;
  BOOL* used = takes_flags(c->to) ? &used_default : NULL;
  const DWORD from_wide = takes_flags(c->to) ? WC_NO_BEST_FIT_CHARS : 0;
  const int out_len = WideCharToMultiByte(c->to, from_wide, wide, wide_len, NULL, 0, NULL, used);
  if (out_len <= 0 || used_default) {
    free(wide);
    errno = EILSEQ;
    return (size_t)-1;
  }
  if ((size_t)out_len > *outbytesleft) {
    free(wide);
    errno = E2BIG;
    return (size_t)-1;
  }
  WideCharToMultiByte(c->to, from_wide, wide, wide_len, *outbuf, out_len, NULL, NULL);
  free(wide);
  *inbuf += in_len;
  *inbytesleft = 0;
  *outbuf += out_len;
  *outbytesleft -= (size_t)out_len;
  return 0;
}

int iconv_close(iconv_t cd) {
  free(cd);
  return 0;
}
