#pragma once
// Where the application's files (assets/...) lie: the data folder the application was
// loaded from. Start-up sets it; until then paths resolve against the program's folder.
#include <QString>

namespace tolv {

void setAssetRoot(const QString& folder);
QString assetRoot();
// The absolute path of a relative asset path such as "assets/brand/tolv-logo.png".
QString assetPath(const QString& relative);

inline const QString kBrandLogoAsset = QStringLiteral("assets/brand/tolv-logo.png");

}  // namespace tolv
