#!/usr/bin/env bash
# Stands in for vorn_demo in the checks of run_main_job.sh itself: prints the report lines in
# STUB_REPORT (one per line) and exits with STUB_STATUS.
printf '%b\n' "${STUB_REPORT:-}"
exit "${STUB_STATUS:-0}"
