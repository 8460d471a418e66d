#pragma once

#include <filesystem>
#include <memory>

#include "mutator.h"

namespace halvane::test {

/// One way in which outside bytes reach the built module.
class Target {
public:
    virtual ~Target() = default;

    /// Sound inputs.
    virtual std::vector<Bytes> Seeds() = 0;

    /// Does with an input what a host would. True when the module accepted it.
    virtual bool Run(const std::filesystem::path& input) = 0;
};

std::unique_ptr<Target> MakeFileTarget();
std::unique_ptr<Target> MakeStateTarget();
std::unique_ptr<Target> MakeDirectoryTarget();
std::unique_ptr<Target> MakeBitmapTarget();
/// What callers send to a DicomServer.
std::unique_ptr<Target> MakeRequestTarget();
/// What providers answer to a store, a query and a retrieval.
std::unique_ptr<Target> MakeResponseTarget();

}  // namespace halvane::test
