// Data set files, the load and save dialogs, and the input form.
#pragma once

#include <string>

#include "console/console.h"
#include "design/design_records.h"

namespace lpda {

/// Reads the data set file (dataSetName as handed over; the file name's letters a-z are
/// capitalised on disk) into the dual-band answer and the four numbers, each as soon as it
/// is read. Failures: 53 missing file, 62 too few items, 64 bad name.
void readDataSet(const std::string& dataSetName, DesignParameters& parameters);

/// Writes the five lines of the data set, replacing the file only once it is complete.
void writeDataSet(const std::string& dataSetName, const DesignParameters& parameters);

/// The start-up dialog: lists the data set files, asks for a name, reads that data set.
void runLoadDialog(Console& console, DesignParameters& parameters);

/// Rewrites the current data set file after a completed form.
void storeCurrentDataSet(DesignParameters& parameters);

/// Asks for a new name, writes the data set under it and ends the program.
[[noreturn]] void runSaveDialog(Console& console, DesignParameters& parameters);

/// The input form: asks the five fields and sets the spacing guide on the way.
void runInputForm(Console& console, DesignParameters& parameters, DesignResult& result);

}  // namespace lpda
