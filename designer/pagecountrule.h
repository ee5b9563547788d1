#pragma once

// Whether a book of physical pages can be ordered: books (apptype 0) need
// min + k x step pages within max; an increment of 0 allows min alone;
// other kinds always pass.
bool pageCountAllowedForOrder(int apptype, int physical, int minpag, int maxpag, int incpag);
