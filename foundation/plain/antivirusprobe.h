#pragma once

// Which antivirus product is installed. Linux has no security centre that
// products register with, so a product counts as installed when one of its
// daemons is an executable file at the place its package installs it.
// Free of Qt: the program's system facts and the installer helper library
// ask the same table.

#include <string>
#include <vector>

struct KnownAntivirus
{
    std::string name;               // the product's display name
    std::vector<std::string> paths; // its daemons, absolute
};

// The products this system knows, in the order they are looked for.
std::vector<KnownAntivirus> knownAntivirusProducts();

struct FoundAntivirus
{
    std::string name; // empty when none was found
    std::string path; // the daemon found, as the table names it
};

// The last product of products with a daemon under root (the file system's
// root when root is empty); within one product the first daemon found
// counts. Nothing found gives empty texts.
FoundAntivirus findAntivirus(const std::vector<KnownAntivirus> &products, const std::string &root);

// The folder that stands for "/" when looking for daemons; empty for the
// file system's own root. Tests point it at a folder of their own.
void setAntivirusRoot(const std::string &root);
std::string antivirusRoot();
