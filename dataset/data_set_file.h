// Data set files: reading and writing the five values of a design's inputs, without a screen.
#pragma once

#include <string>

#include "design/design_records.h"

namespace lpda {

/// Reads the data set file (dataSetName as handed over; the file name's letters a-z are
/// capitalised on disk) into the dual-band answer and the four numbers, each as soon as it
/// is read. Failures: 53 missing file, 62 too few items, 64 bad name.
void readDataSet(const std::string& dataSetName, DesignParameters& parameters);

/// Writes the five lines of the data set, replacing the file only once it is complete.
void writeDataSet(const std::string& dataSetName, const DesignParameters& parameters);

/// Rewrites the current data set file after a completed form.
void storeCurrentDataSet(DesignParameters& parameters);

}  // namespace lpda
