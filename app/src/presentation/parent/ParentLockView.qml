import QtQuick
import QtQuick.Controls
import Mingtu

// The lock of the parent centre: a lock icon, the prompt, the PIN entry (hidden digits, at most
// six) and the button that sets the PIN on the first visit (typed twice; "重新设置" goes back to
// the first entry) or checks it later.
Item {
    id: root

    property ParentLockController controller

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 48)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            width: Math.min(360, parent.width - 48)
            x: (parent.width - width) / 2
            y: Math.max(24, (parent.height - implicitHeight) / 2)
            spacing: 18

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 84
                height: 84
                radius: 42
                color: AppTheme.palette.softPeach
                Accessible.ignored: true

                MtGlyph {
                    objectName: "parent-lock-icon"
                    anchors.centerIn: parent
                    width: 44
                    height: 44
                    name: "lock"
                    filled: true
                    color: AppTheme.palette.primary
                }
            }

            MtText {
                objectName: "parent-lock-prompt"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.controller.prompt
                textStyle: AppTheme.text.titleLarge
                Accessible.role: Accessible.Heading
            }

            Column {
                width: parent.width
                spacing: 6

                MtTextField {
                    id: pinField
                    objectName: "parent-pin-input"
                    width: parent.width
                    label: root.controller.inputLabel
                    echoMode: TextInput.Password
                    horizontalAlignment: TextInput.AlignHCenter
                    inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                    maximumLength: root.controller.pinMaxLength
                    text: root.controller.pinInput
                    onTextChanged: root.controller.pinInput = text
                    onAccepted: root.controller.unlock()
                    focus: root.visible
                }
                MtText {
                    objectName: "parent-pin-hint"
                    visible: text !== ""
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: root.controller.inputHint
                    textStyle: AppTheme.text.bodyMedium
                }
            }

            MtPrimaryButton {
                objectName: "parent-unlock"
                label: root.controller.actionLabel
                glyph: "lock"
                enabled: !root.controller.unlocking
                busy: root.controller.unlocking
                onClicked: root.controller.unlock()
            }

            MtTextButton {
                objectName: "parent-pin-restart"
                visible: root.controller.confirming
                anchors.horizontalCenter: parent.horizontalCenter
                text: "重新设置"
                onClicked: root.controller.restartPinSetup()
            }
        }
    }
}
