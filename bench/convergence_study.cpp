// The convergence study of the model's segmentation: four designs, each at a few frequencies of
// its band, every frequency segmented for itself at 8 to 60 segments per wavelength. Prints one
// row per design, segmentation and frequency (the figures as `lpda simulate` derives them), then
// the worst departure of each segmentation from the reference at 40 per wavelength.
//
//   convergence_study [runs at once]          default: the machine's cores
//
// Columns of the rows: design, segments per wavelength, MHz, segments, R, X, forward gain (dBi),
// F/B (dB), the sphere's maximum (dBi), beam forward (1 or 0). Columns of the summary (lines
// beginning "worst"): design, segments per wavelength, then the largest difference from the
// reference where its beam is forward: of the forward gain (dB), of the sphere's maximum (dB),
// of F/B where the reference's is under 30 dB (dB), of the feed impedance (% of the reference's
// |Z|); last the largest difference of the feed impedance at every frequency (%).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "lpda/antenna/design_input.h"
#include "lpda/evaluation/simulation.h"
#include "nec/nec_model.h"
#include "nec/nec_runner.h"

namespace {

using namespace lpda::cli;
namespace nec = lpda::nec;

struct StudyDesign {
    std::string name;
    DesignInput input;
    int frequencies;
    nec::ModelOptions options;
};

DesignInput inputOf(double lowerMHz, double upperMHz, double tau, std::optional<double> sigma,
                    Series series = Series::classic) {
    DesignInput input;
    input.lowerMHz = lowerMHz;
    input.upperMHz = upperMHz;
    input.shorteningFactor = tau;
    input.spacingFactor = sigma;
    input.guide = !sigma;
    input.dualBand = "n";
    input.series = series;
    return input;
}

struct Job {
    std::size_t design;
    int perWavelength;
    double frequencyMHz;
    nec::Model model;
    nec::Performance result;
    int segments = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1]))
                              : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    const auto nec2c = nec::findOnPath("nec2c");
    if (!nec2c) {
        std::fprintf(stderr, "convergence_study: nec2c is missing\n");
        return 1;
    }
    // The sample data set, two classic designs of the guide's spacing, and the winner of a
    // search over 400-3000 MHz (lpda optimise --lower 400 --upper 3000 --series any).
    nec::ModelOptions winner;
    winner.feederOhm = 98.5;
    winner.stubLengthM = 0.094;
    const std::vector<StudyDesign> designs = {
        {"sample-144-146", inputOf(144, 146, 0.95, 0.1805), 3, {}},
        {"14-30", inputOf(14, 30, 0.89, std::nullopt), 17, {}},
        {"50-450", inputOf(50, 450, 0.89, std::nullopt), 17, {}},
        {"400-3000", inputOf(400, 3000, 0.8895, 0.19, Series::carrel), 27, winner},
    };
    const std::vector<int> perWavelength = {8, 10, 12, 14, 16, 20, 24, 30, 40, 60};
    constexpr int reference = 40;
    std::vector<Job> jobs;
    for (std::size_t index = 0; index < designs.size(); ++index) {
        const Design design = designFor(designs[index].input);
        for (const int n : perWavelength) {
            nec::ModelOptions options = designs[index].options;
            options.segmentsPerWavelength = n;
            options.pointsPerBand = 1;
            const nec::Model model = nec::buildModel(design.parameters, design.result, options);
            const int count = designs[index].frequencies;
            const double low = design.parameters.lowerMHz;
            const double high = design.parameters.upperMHz;
            for (int point = 0; point < count; ++point) {
                const double mhz = low + (high - low) * point / (count - 1);
                Job job{index, n, mhz, nec::segmentedFor(model, mhz), {}, 0};
                job.model.sweeps = {{mhz, 0, 1}};
                job.segments = job.model.segmentCount();
                jobs.push_back(std::move(job));
            }
        }
    }
    // The largest first, so the runs end nearly together.
    std::vector<std::size_t> order(jobs.size());
    for (std::size_t index = 0; index < order.size(); ++index) {
        order[index] = index;
    }
    std::stable_sort(order.begin(), order.end(), [&jobs](std::size_t a, std::size_t b) {
        return jobs[a].segments > jobs[b].segments;
    });
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int worker = 0; worker < runs; ++worker) {
        threads.emplace_back([&] {
            nec::RunSettings settings;
            settings.nec2c = *nec2c;
            settings.parallelRuns = 1;
            std::optional<nec::PrivateFolder> folder;
            if (nec::filesNeedAFolder()) {
                settings.folder = folder.emplace().path();
            }
            for (std::size_t taken = next++; taken < order.size() && !failed; taken = next++) {
                Job& job = jobs[order[taken]];
                try {
                    const auto results = nec::simulate(job.model, {}, settings);
                    job.result = nec::performanceOf(results.at(0), 50);
                } catch (const std::exception& error) {
                    std::fprintf(stderr, "convergence_study: %s at %g MHz, %d per wavelength: %s\n",
                                 designs[job.design].name.c_str(), job.frequencyMHz,
                                 job.perWavelength, error.what());
                    failed = true;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    if (failed) {
        return 1;
    }
    std::map<std::pair<std::size_t, double>, const Job*> referenceOf;
    for (const auto& job : jobs) {
        std::printf("%s %d %.3f %d %.3f %.3f %.3f %.3f %.3f %d\n", designs[job.design].name.c_str(),
                    job.perWavelength, job.frequencyMHz, job.segments, job.result.rOhm,
                    job.result.xOhm, job.result.gainDbi, job.result.frontToBackDb,
                    job.result.maxGainDbi, job.result.beamForward);
        if (job.perWavelength == reference) {
            referenceOf[{job.design, job.frequencyMHz}] = &job;
        }
    }
    for (std::size_t index = 0; index < designs.size(); ++index) {
        for (const int n : perWavelength) {
            double gain = 0, maximum = 0, frontToBack = 0, impedance = 0, forwardImpedance = 0;
            for (const auto& job : jobs) {
                if (job.design != index || job.perWavelength != n) {
                    continue;
                }
                const nec::Performance& p = job.result;
                const nec::Performance& r = referenceOf.at({index, job.frequencyMHz})->result;
                const std::complex<double> z(p.rOhm, p.xOhm), zr(r.rOhm, r.xOhm);
                const double change = 100 * std::abs(z - zr) / std::abs(zr);
                impedance = std::max(impedance, change);
                if (!r.beamForward) {
                    continue;  // the forward figures of a side lobe
                }
                forwardImpedance = std::max(forwardImpedance, change);
                gain = std::max(gain, std::fabs(p.gainDbi - r.gainDbi));
                maximum = std::max(maximum, std::fabs(p.maxGainDbi - r.maxGainDbi));
                if (r.frontToBackDb < 30) {
                    frontToBack =
                        std::max(frontToBack, std::fabs(p.frontToBackDb - r.frontToBackDb));
                }
            }
            std::printf("worst %s %d %.4f %.4f %.4f %.3f %.3f\n", designs[index].name.c_str(), n,
                        gain, maximum, frontToBack, forwardImpedance, impedance);
        }
    }
    return 0;
}
