#pragma once

#include <QStringList>

// lfkit export LF.lfs --format web -o DIR: the viewer page with the light field,
// a folder for any web server. `lfkit export` hands its arguments here when the
// format is web, whose options are its own.
int runWebExport(const QStringList& arguments);

// Whether export's arguments ask for --format web.
bool asksForWebFormat(const QStringList& arguments);
