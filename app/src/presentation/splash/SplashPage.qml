import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Mingtu

// Shown while the stored session is restored: the logo, the name, the motto and a spinner.
MtPageBackground {
    id: root
    objectName: "splash-page"

    Column {
        anchors.centerIn: parent
        spacing: 14

        MtRoundedImage {
            objectName: "splash-logo"
            anchors.horizontalCenter: parent.horizontalCenter
            source: "assets/images/brand/mingtu_zovoz_logo_3d_r1.jpg"
            width: 132
            height: 132
            radius: 34
            Accessible.role: Accessible.Graphic
            Accessible.name: "明途识字品牌 Logo"
        }

        Item { width: 1; height: 6 }

        MtText {
            objectName: "splash-title"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "明途识字"
            textStyle: AppTheme.text.displayMedium
        }
        MtText {
            objectName: "splash-subtitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "让孩子快乐识字"
            textStyle: AppTheme.text.bodyLarge
            color: AppTheme.palette.secondaryText
        }

        Item { width: 1; height: 10 }

        BusyIndicator {
            objectName: "splash-progress"
            anchors.horizontalCenter: parent.horizontalCenter
            running: true
            Material.accent: AppTheme.palette.primary
        }
    }
}
