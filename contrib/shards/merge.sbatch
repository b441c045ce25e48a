#!/usr/bin/env bash
#SBATCH --job-name=orthaven-merge
# The layout of every shard's partials, once the job array has succeeded:
#   sbatch --dependency=afterok:ARRAY_JOB_ID merge.sbatch PARTIALS [--out FILE] [--threads N]
set -euo pipefail
partials=$1
shift
exec "${ORTHAVEN_LAYOUT:-orthaven-layout}" --merge "$@" "$partials"
