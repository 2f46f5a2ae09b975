/*
 * Starts the base engine with 1 and stores the feedback callback.
 */
#include "R2AFtpWorker.h"

R2AFtpWorker::R2AFtpWorker(void (*callback)(uint32_t, void *))
    : FtpWorkerEngine(1)
{
    m_feedback = callback;
}

R2AFtpWorker::~R2AFtpWorker() = default;
