// The files the designer page takes away that need a simulation or lpdacalc's format: the
// build sheet, simulate's CSV, JSON and Touchstone file, and the data set. Each the bytes
// `lpda` writes for the same design, made in memory.
#pragma once

#include <atomic>
#include <functional>
#include <semaphore>
#include <string>

namespace httplib {
class Server;
}

namespace lpda::cli {

/// The file a simulation makes: `lpda sheet NAME.lpda -o NAME.pdf`'s PDF (page 2 when nec2c
/// is there), `lpda simulate NAME.lpda --csv` or `--json`, or the file of `--s1p`.
enum class SimulationFile { sheet, csv, json, s1p };

/// The bytes of that file for the document's text; the sheet's footer names the command
/// `lpda sheet design.lpda -o design.pdf`, as the page names the files it saves. `progress`
/// as for simulationAnswer: what it throws ends the runs and comes out of here.
std::string simulationFileAnswer(const std::string& document, SimulationFile file,
                                 const std::function<void(int done, int total)>& progress);

/// lpdacalc's data set file of a classic design, as `lpda optimise --save` writes it: the
/// band, tau and the spacing factor in force, and whether it is dual-band. A carrel design is
/// refused with lpda's words.
std::string dataSetAnswer(const std::string& document);

/// POST /api/simulation-file?as=sheet|csv|json|s1p with the design document as its body,
/// answered in the lines of /api/simulate (waiting, progress DONE TOTAL, then result and the
/// file's bytes, or error and lpda's message), in one of the places of `simulations`.
void addSimulationFileRoute(httplib::Server& server, std::counting_semaphore<>& simulations,
                            const std::atomic<bool>& stopping);

}  // namespace lpda::cli
