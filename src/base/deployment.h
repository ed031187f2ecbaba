// Deployment settings: the addresses of the services this build talks to.
// Read from a settings file ("deployment.ini" in the "korvane" configuration
// folder, or the file named by KORVANE_DEPLOYMENT_FILE); the environment
// variables KORVANE_SITE_URL, KORVANE_CLOUD_URL, KORVANE_FILE_HOST_URL,
// KORVANE_IMAGE_HOST_URL and KORVANE_SERVICE_DOMAIN override it. Every value defaults to "" (the service is not used).
#pragma once
#include <QString>

namespace deployment {
// The web service's site address, without a trailing "/".
QString siteUrl();
// The cloud object store's address.
QString cloudUrl();
// The file host: cloud copies of attachments, fonts under "/static/fonts/".
QString fileHostUrl();
// The maker's web domain ("example.com"): addresses on a host inside it are
// cloud addresses of stored files.
QString serviceDomain();
// Where the guide pictures are hosted ("" keeps them local only).
QString imageHostUrl();
// Path of the settings file in use.
QString settingsFile();
}  // namespace deployment
