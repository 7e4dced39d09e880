#!/bin/sh
# Installs the Debian packages dyadix needs to build and test, only those missing.
# Idempotent: when everything is present it only runs dpkg queries.
set -e
PKGS="r-base-dev r-cran-rcpp r-cran-rcpparmadillo r-cran-rcppprogress r-cran-testthat r-cran-rinside r-cran-survival r-cran-future r-cran-future.apply r-cran-generics r-cran-knitr r-cran-rmarkdown r-cran-data.table pandoc libgtest-dev cmake make g++"
missing=""
for p in $PKGS; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
if [ -z "$missing" ]; then
  exit 0
fi
echo "install-deps: installing$missing"
SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends $missing
