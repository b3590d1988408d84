#pragma once
#include "CJob.h"

#include <list>
#include <memory>
#include <string>

class COpenFileRegistry;

// Deletes a list of files on the job pool, skipping any that are open for writing.
class CDelFileJob : public CJob {
public:
    CDelFileJob(std::list<std::string> paths, std::shared_ptr<const COpenFileRegistry> openFiles);

    bool DoWork() override;
    const char* GetName() const override { return "DelFileJob"; }

private:
    std::list<std::string> m_paths;
    std::shared_ptr<const COpenFileRegistry> m_openFiles; // may be null
};
