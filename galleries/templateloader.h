#pragma once

#include "ubaseshape.h"

class TBasePage;
class TdtpDocument;
class TDtpPage;
class TThemePart;
class TWebtemplate;

// Puts a downloaded template page onto the first page of doc (the cover of
// a book, the only page of a sheet; a new cover when doc has none): the
// customer's photos and texts move into the template's places when the page
// is "modificable", the logo switches follow the chosen finishes, and the
// theme's colour and border overrides apply. The document's loading state
// ends on every way out; failures reach the caller.
void ApplyTemplateToFirstPage(TdtpDocument *doc, TWebtemplate *t, TBasePage *page,
                              const WebConstantList *constants, bool modifnonewobjects);

// The theme part's background, border and text colour overrides and its
// forced border size, applied to the page's objects.
void applyThemePartOverrides(TDtpPage *page, const TThemePart *part);
