#pragma once

#include <QString>

// Times the product's exporter against the libgpod peer on the same generated
// databases and prints the ratio; says so and does nothing when the tools are not built.
void ComparePeers(const QString& workFolder);
