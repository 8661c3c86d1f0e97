import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Mingtu

// A 24-hour time picker: two wheels (hours 00–23, minutes 00–59) in a dialog that reports the
// picked time through `picked`; cancelling changes nothing.
Dialog {
    id: root

    // What is being picked ("start" or "end"), handed back with the time.
    property string which
    signal picked(string which, int hour, int minute)

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    title: which === "end" ? "结束时间" : "开始时间"
    Material.accent: AppTheme.palette.primary

    function openAt(what, hour, minute) {
        which = what
        hours.currentIndex = Math.max(0, Math.min(23, hour))
        minutes.currentIndex = Math.max(0, Math.min(59, minute))
        open()
    }

    function twoDigits(n) { return (n < 10 ? "0" : "") + n }

    Row {
        spacing: 8
        // One node for the wheels and the colon between them: the time as it stands.
        Accessible.role: Accessible.Grouping
        Accessible.name: root.title + " " + root.twoDigits(hours.currentIndex) + ":" + root.twoDigits(minutes.currentIndex)
        Tumbler {
            id: hours
            objectName: "parent-time-hours"
            model: 24
            visibleItemCount: 5
            Accessible.name: "小时"
            delegate: Text {
                required property int index
                text: root.twoDigits(index)
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                opacity: 1.0 - Math.abs(Tumbler.displacement) / (hours.visibleItemCount / 2)
                color: AppTheme.palette.ink
                font.family: AppTheme.fontFamily
                font.pixelSize: 20
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: ":"
            color: AppTheme.palette.ink
            font.pixelSize: 20
            Accessible.ignored: true
        }
        Tumbler {
            id: minutes
            objectName: "parent-time-minutes"
            model: 60
            visibleItemCount: 5
            Accessible.name: "分钟"
            delegate: Text {
                required property int index
                text: root.twoDigits(index)
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                opacity: 1.0 - Math.abs(Tumbler.displacement) / (minutes.visibleItemCount / 2)
                color: AppTheme.palette.ink
                font.family: AppTheme.fontFamily
                font.pixelSize: 20
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "parent-time-cancel"
            text: "取消"
            flat: true
            Accessible.name: text
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "parent-time-ok"
            text: "确定"
            flat: true
            Accessible.name: text
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }

    onAccepted: picked(which, hours.currentIndex, minutes.currentIndex)
}
